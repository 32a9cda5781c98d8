#include "Platform/DistributedNotificationCenter.h"

#include "Platform/Log.h"
#include "Platform/PropertyList.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestDesktopSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDateTime>
#include <QProcess>
#include <QSize>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QString MSNFound = QStringLiteral("QVXFritzBoxMSNFound");

const QVariantMap SampleUserInfo{
    {"MSNArray", QVariantList{QVariantMap{{"MSNVALUE", "0301234"}, {"MSNTYPE", "POTS"}, {"MSNID", "0"}},
                              QVariantMap{{"MSNVALUE", ""}, {"MSNTYPE", "Default"}}}},
    {"didLookup", true},
    {"connectionType", 11},
    {"big", Q_INT64_C(-9007199254740993)},
    {"ratio", 0.5},
    {"imageData", QByteArray("\x89PNG", 4)},
    {"names", QStringList{"a", "b"}},
};

class DistributedNotificationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDesktopSession::start(TestDesktopSession::Keyring::None).sessionBus().isRunning());
        ASSERT_TRUE(center().isAvailable());
    }
    static DistributedNotificationCenter &center() { return DistributedNotificationCenter::defaultCenter(); }
};

QVariantMap decodePeerLine(const QByteArray &line)
{
    const Result<QVariant> record = PropertyList::parse(QByteArray::fromBase64(line.trimmed()));
    return record.ok() ? record->toMap() : QVariantMap();
}

// D-Bus has no 16-bit-free integer kinds of its own for every Qt type; compare as plain values.
QVariantMap normalised(const QVariantMap &map)
{
    return PropertyList::parse(*PropertyList::serialize(map)).value().toMap();
}

} // namespace

TEST_F(DistributedNotificationsTest, ReachesAnotherProgram)
{
    QProcess peer;
    peer.start(PLATFORM_TEST_PEER, {"observe", MSNFound, "1"});
    ASSERT_TRUE(peer.waitForReadyRead(30000));
    ASSERT_EQ(peer.readLine().trimmed(), "ready");

    QVariantMap withDate = SampleUserInfo;
    withDate.insert("eventDate", QDateTime(QDate(2026, 5, 4), QTime(3, 2, 1), Qt::UTC));
    ASSERT_TRUE(center().post(MSNFound, {}, withDate).ok());

    ASSERT_TRUE(peer.waitForFinished(30000));
    ASSERT_EQ(peer.exitCode(), 0);
    const QVariantMap received = decodePeerLine(peer.readLine());
    EXPECT_EQ(received.value("name"), MSNFound);
    EXPECT_EQ(received.value("object"), "");
    QVariantMap expected = SampleUserInfo;
    expected.insert("eventDate", "2026-05-04T03:02:01Z"); // dates travel as text
    EXPECT_EQ(normalised(received.value("userInfo").toMap()), normalised(expected));
}

TEST_F(DistributedNotificationsTest, ArrivesFromAnotherProgramOnTheMainThread)
{
    QList<DistributedNotification> heard;
    QList<QThread *> threads;
    Subscription any = center().addObserver(MSNFound, {}, [&](const DistributedNotification &n) {
        heard.append(n);
        threads.append(QThread::currentThread());
    });
    int fromOtherObject = 0;
    Subscription filtered = center().addObserver(MSNFound, "someone else", [&](const DistributedNotification &) {
        ++fromOtherObject;
    });

    const QString userInfo = QString::fromUtf8(*PropertyList::serialize(SampleUserInfo));
    ASSERT_EQ(QProcess::execute(PLATFORM_TEST_PEER, {"post", MSNFound, "box", userInfo}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 30000));
    EXPECT_EQ(heard.first().object, "box");
    EXPECT_EQ(normalised(heard.first().userInfo), normalised(SampleUserInfo));
    EXPECT_EQ(threads.first(), QCoreApplication::instance()->thread());
    EXPECT_EQ(fromOtherObject, 0);
}

TEST_F(DistributedNotificationsTest, PostedFromAWorkerThreadComesBackToTheMainThread)
{
    QList<QVariantMap> heard;
    QThread *deliveredOn = nullptr;
    Subscription observing = center().addObserver("QVXFritzBoxPortsFound", {}, [&](const DistributedNotification &n) {
        heard.append(n.userInfo);
        deliveredOn = QThread::currentThread();
    });
    std::thread worker([] {
        EXPECT_TRUE(DistributedNotificationCenter::defaultCenter()
                        .post("QVXFritzBoxPortsFound", {}, {{"portsArray", QVariantList{QVariantMap{{"FONPORT", "1"}}}}})
                        .ok());
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 30000));
    EXPECT_EQ(heard.first().value("portsArray").toList().first().toMap().value("FONPORT"), "1");
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());

    observing.cancel();
    ASSERT_TRUE(center().post("QVXFritzBoxPortsFound").ok());
    QTest::qWait(100);
    EXPECT_EQ(heard.size(), 1);
}

TEST_F(DistributedNotificationsTest, SignalsOfAnotherShapeAreIgnored)
{
    QList<QVariantMap> heard;
    Subscription observing = center().addObserver(MSNFound, {}, [&](const DistributedNotification &n) { heard.append(n.userInfo); });

    // A stranger on the bus sends the member with other arguments, then the documented shape.
    QDBusConnection stranger = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "stranger");
    ASSERT_TRUE(stranger.isConnected());
    QDBusMessage wrong = QDBusMessage::createSignal("/elsewhere", QVXDistributedNotificationInterface, MSNFound);
    wrong << 42;
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage wrongMap = QDBusMessage::createSignal("/elsewhere", QVXDistributedNotificationInterface, MSNFound);
    wrongMap << QString() << QVariant::fromValue(QMap<QString, QString>{{"a", "b"}});
    QDBusMessage right = QDBusMessage::createSignal("/elsewhere", QVXDistributedNotificationInterface, MSNFound);
    right << QString() << QVariantMap{{"last", true}};
    ASSERT_TRUE(stranger.send(wrong));
    ASSERT_TRUE(stranger.send(wrongMap));
    ASSERT_TRUE(stranger.send(right));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 30000));
    EXPECT_EQ(heard, QList<QVariantMap>({{{"last", true}}}));
    QDBusConnection::disconnectFromBus("stranger");
}

TEST_F(DistributedNotificationsTest, RefusesWhatCannotTravel)
{
    EXPECT_FALSE(center().post("not-a-member").ok());
    EXPECT_FALSE(center().post("").ok());
    EXPECT_FALSE(center().post(MSNFound, {}, {{"fine", "x"}, {"bad", QVariantList{QSize(1, 2)}}}).ok());
    Log::Capture log;
    EXPECT_FALSE(center().addObserver("1digit", {}, [](const DistributedNotification &) {}).isActive());
    EXPECT_TRUE(log.contains("ERROR <NotificationCenter>"));
}

TEST(DistributedNotificationsWithoutBus, LogsOnceAndGoesOn)
{
    TemporaryEnvironment environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + environment.path() + "/no-bus").toUtf8());
    Log::Capture log;
    DistributedNotificationCenter &center = DistributedNotificationCenter::defaultCenter();
    EXPECT_FALSE(center.isAvailable());
    EXPECT_TRUE(center.post(MSNFound).ok());
    Subscription observing = center.addObserver(MSNFound, {}, [](const DistributedNotification &) {});
    EXPECT_TRUE(center.post(MSNFound).ok());
    EXPECT_EQ(log.lines().filter("no session bus").size(), 1) << qPrintable(log.lines().join('\n'));
}
