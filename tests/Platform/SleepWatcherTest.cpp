/*
 * Checks that the watcher turns logind's signal on the system bus into one wake notification in
 * the default NotificationCenter, and that it copes without a bus. The first test plays logind on
 * a private bus, and the second points the bus address at a socket that does not exist. In both,
 * the environment has to be ready before SleepWatcher::start() is called.
 */
#include "Platform/SleepWatcher.h"

#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestDesktopSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// logind sends this signal twice for each sleep, with true before the machine goes down and false
// once it is back, so the argument alone tells a wake.
QDBusMessage prepareForSleep(bool sleeping)
{
    QDBusMessage message = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                      "PrepareForSleep");
    message << sleeping;
    return message;
}

// Sends and waits until the bus has routed it.
void sendNow(QDBusConnection &connection, const QDBusMessage &message)
{
    // The ASSERT macros return from the function without a value, so the helper has to return
    // void.
    ASSERT_TRUE(connection.send(message));
    // The bus handles the messages of one connection in order, so once this blocking call is
    // answered the signal before it has been dealt with.
    connection.interface()->isServiceRegistered(connection.baseService());
}

} // namespace

TEST(SleepWatcher, WakesOnLogindsPrepareForSleepFalseOnly)
{
    PrivateBus &systemBus = TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus();
    ASSERT_TRUE(systemBus.isRunning());

    QDBusConnection logind = QDBusConnection::connectToBus(systemBus.address(), "logind");
    // Owning this name is what makes the connection's signals count as logind's. The impostor
    // sends the same message without it.
    ASSERT_TRUE(logind.registerService("org.freedesktop.login1"));
    QDBusConnection impostor = QDBusConnection::connectToBus(systemBus.address(), "impostor");

    QList<QThread *> wakes;
    Subscription observing = NotificationCenter::defaultCenter().addObserver(
        QVXWorkspaceDidWakeNotification, nullptr, [&](const Notification &) { wakes.append(QThread::currentThread()); });
    SleepWatcher::start();
    ASSERT_TRUE(SleepWatcher::isWatching());

    sendNow(impostor, prepareForSleep(false)); // not from logind: ignored
    sendNow(logind, prepareForSleep(true));    // going to sleep: nothing yet
    sendNow(logind, prepareForSleep(false));
    // Keeps the event loop running while it waits, so that the signal can be delivered to this
    // thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wakes.isEmpty(); }, 30000));
    // Leaves time for a second wake to arrive, otherwise one caused wrongly by the other two
    // signals could be missed by the count.
    QTest::qWait(50);
    EXPECT_EQ(wakes.size(), 1);
    // Observers run on the posting thread, so the recorded thread shows that the wake is posted
    // from the application's main thread.
    EXPECT_EQ(wakes.first(), QCoreApplication::instance()->thread());

    QDBusConnection::disconnectFromBus("logind");
    QDBusConnection::disconnectFromBus("impostor");
}

TEST(SleepWatcher, WithoutASystemBusLogsOnceAndNeverFires)
{
    TemporaryEnvironment environment;
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + environment.path() + "/no-bus").toUtf8());
    Log::Capture log;
    SleepWatcher::start();
    // Starting again without a bus must not repeat the message, hence the single line expected
    // below.
    SleepWatcher::start();
    EXPECT_FALSE(SleepWatcher::isWatching());
    EXPECT_EQ(log.lines().filter("<SleepWatcher Info> no system bus").size(), 1) << qPrintable(log.lines().join('\n'));

    // The hook still acts as a wake, for tests of what reacts to one.
    int wakes = 0;
    Subscription observing = NotificationCenter::defaultCenter().addObserver(
        QVXWorkspaceDidWakeNotification, nullptr, [&](const Notification &) { ++wakes; });
    SleepWatcher::reportWake();
    // Checked without running the event loop: reportWake() has called the observers by the time it
    // returns.
    EXPECT_EQ(wakes, 1);
}
