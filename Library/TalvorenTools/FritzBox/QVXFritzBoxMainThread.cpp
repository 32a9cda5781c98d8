#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"

#include <QCoreApplication>
#include <QThread>

namespace QVXFritzBoxMainThread {

bool isMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

void run(const std::function<void()> &work)
{
    if (isMainThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

void post(std::function<void()> work)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    else
        work();
}

} // namespace QVXFritzBoxMainThread
