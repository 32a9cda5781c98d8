/*
 * Runs a service's setup, later work and teardown on one thread by sending blocking queued calls
 * to a context object that lives there. Call start() before invoke(), which does nothing without a
 * context.
 */
#include "tests/fakebox/core/ServiceThread.h"

#include <QMetaObject>

ServiceThread::ServiceThread(const QString &name)
{
    m_thread.setObjectName(name);
}

ServiceThread::~ServiceThread()
{
    stop();
}

VoidResult ServiceThread::start(const std::function<VoidResult(QObject *context)> &setup)
{
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    VoidResult result;
    QMetaObject::invokeMethod(m_context, [&] { result = setup(m_context); }, Qt::BlockingQueuedConnection);
    if (!result.ok())
        stop();
    return result;
}

void ServiceThread::invoke(const std::function<void()> &work)
{
    if (!m_context)
        return;
    // A blocking queued call from the thread to itself would deadlock.
    if (QThread::currentThread() == &m_thread)
        work();
    else
        QMetaObject::invokeMethod(m_context, work, Qt::BlockingQueuedConnection);
}

void ServiceThread::stop()
{
    if (!m_thread.isRunning())
        return;
    if (m_context) {
        QObject *context = m_context;
        m_context = nullptr;
        // Deleted on its own thread while the event loop can still run the call.
        QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    }
    m_thread.quit();
    m_thread.wait();
}
