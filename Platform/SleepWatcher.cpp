#include "Platform/SleepWatcher.h"

#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>

#include <atomic>
#include <mutex>

namespace {

const QString LogTag = QStringLiteral("SleepWatcher");
const QString LoginName = QStringLiteral("org.freedesktop.login1");

class LoginListener : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    // QtDBus calls this only for a single boolean argument.
    void prepareForSleep(bool sleeping)
    {
        if (!sleeping)
            SleepWatcher::reportWake();
    }
};

std::once_flag started;
std::atomic<bool> watching{false};

} // namespace

namespace SleepWatcher {

void start()
{
    std::call_once(started, [] {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            Log::info(LogTag, QStringLiteral("no system bus (%1): waking from sleep goes unnoticed")
                                  .arg(bus.lastError().message()));
            return;
        }
        auto *listener = new LoginListener; // lives as long as the process
        if (QCoreApplication *application = QCoreApplication::instance())
            listener->moveToThread(application->thread());
        // Naming the service makes QtDBus take the signal only from the name's owner.
        if (!bus.connect(LoginName, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                         QStringLiteral("PrepareForSleep"), listener, SLOT(prepareForSleep(bool)))) {
            Log::info(LogTag, QStringLiteral("cannot listen to logind (%1): waking from sleep goes unnoticed")
                                  .arg(bus.lastError().message()));
            return;
        }
        // A call on the same connection returns after the bus has taken the match rule.
        bus.interface()->isServiceRegistered(LoginName);
        watching = true;
    });
}

bool isWatching()
{
    return watching;
}

void reportWake()
{
    NotificationCenter::defaultCenter().post(QVXWorkspaceDidWakeNotification);
}

} // namespace SleepWatcher

#include "SleepWatcher.moc"
