#include "Library/TalvorenTools/FritzBox/QVXFritzBoxMainThread.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRunScope.h"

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
    const QVXFritzBoxRunScope::Claims claims = QVXFritzBoxRunScope::current();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&work, &claims] {
            const QVXFritzBoxRunScope::Carried carried(claims);
            work();
        },
        Qt::BlockingQueuedConnection);
}

void post(std::function<void()> work)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        work();
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [work = std::move(work), claims = QVXFritzBoxRunScope::current()] {
            const QVXFritzBoxRunScope::Carried carried(claims);
            work();
        },
        Qt::QueuedConnection);
}

} // namespace QVXFritzBoxMainThread
