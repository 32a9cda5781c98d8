// Call events as the user sees them: filtered by the settings, as desktop
// notifications on a stand-in notification server or as call windows, each
// closed at its call's end, and every shown call closed when its monitor goes.
#include "tests/Parlovo/App/ParlovoTestSupport.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Parlovo/App/QVXCallEventPresenter.h"
#include "Parlovo/CallEvents/QVXCallNotifier.h"
#include "Parlovo/UI/CallWindow/QVXFritzMonitorWindow.h"
#include "Parlovo/UI/CallWindow/QVXFritzMonitorWindowController.h"
#include "Platform/AddressBook/AddressBook.h"
#include "Platform/DesktopNotifications/DesktopNotifications.h"
#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/support/StandInNotificationServer.h"
#include "tests/support/VCardFixtures.h"

#include <QBuffer>
#include <QDir>

namespace {

using namespace std::chrono_literals;

// One line of the box's call monitor.
QByteArray line(const char *text)
{
    // The fixed time stamp comes first, so the callers' text begins at the event name:
    // "RING;0;..." is sent as the stamp, a semicolon and "RING;0;...".
    return QByteArray("23.06.10 14:03:17;") + text;
}

class CallEventsTest : public ParlovoTest
{
protected:
    // Everything here is set before the delegate exists, because the tests launch it later through
    // connected(). GoogleTest skips the test body when an ASSERT fails in SetUp().
    void SetUp() override
    {
        ParlovoTest::SetUp();
        settings().setValue(QVXTelephoneCountry, QStringLiteral("DE"));
        settings().setValue(QVXTelephoneAreaCode, QStringLiteral("30"));
        const QString contacts = m_environment.path() + QStringLiteral("/data/contacts");
        QDir().mkpath(contacts);
        ASSERT_TRUE(VCardFixtures::copyInto(contacts));
        settings().setValue(QVXAddressBookFolder, contacts);
    }

    void TearDown() override
    {
        // Reset here because the member's destructor would run only after the base fixture has
        // been torn down.
        m_server.reset();
        ParlovoTest::TearDown();
    }

    // The ASSERT ends only this helper, not the calling test. Tests start the server before they
    // launch or make a notifier, so that it is on the bus when the first call is shown.
    void startServer(QStringList capabilities = {})
    {
        m_server = std::make_unique<StandInNotificationServer>(
            TestDesktopSession::start(TestDesktopSession::Keyring::None).sessionBus().address(), std::move(capabilities));
        ASSERT_TRUE(m_server->isRunning());
    }

    // The delegate after its first detection run, its monitor connected to the box.
    QVXParlovo &connected()
    {
        // The order matters: moving the test clock by the detection delay makes the first run due,
        // and the box must have accepted the monitor's connection before a test sends a line, or
        // nobody would receive it. The checks are EXPECTs because an ASSERT cannot be used in a
        // function that returns a value.
        QVXParlovo &parlovo = launch();
        m_clock->advance(QVXParlovo::DetectionDelay);
        EXPECT_TRUE(waitUntilDetectionIdle());
        EXPECT_TRUE(parlovo.monitor());
        EXPECT_TRUE(monitorService().waitForConnections(1));
        // The count above tells only that the box's side has the connection; the monitor's own
        // side gets 50 ms of event loop to catch up.
        QTest::qWait(50);
        return parlovo;
    }

    CallMonitorService &monitorService() const { return *m_box->service<CallMonitorService>(); }

    void play(const QString &script) { ASSERT_TRUE(monitorService().playScript(script).ok()); }
    void send(const char *text) { monitorService().sendLine(line(text)); }

    // Polls for up to 10 s of real time and hands each fresh list to the predicate. The list
    // returned is the one judged last, also after a timeout, so callers have to check what they
    // got.
    QList<StandInNotificationServer::Notification> notificationsWhen(const std::function<bool(const QList<StandInNotificationServer::Notification> &)> &done)
    {
        QList<StandInNotificationServer::Notification> seen;
        (void)QTest::qWaitFor([&] { return done(seen = m_server->notifications()); }, 10000);
        return seen;
    }

    QStringList shown() const { return m_parlovo->callEvents().shownConnections(); }
    bool waitForShown(qsizetype count)
    {
        // This waits in real time and leaves m_clock alone, so a closing delay measured on the
        // test clock cannot run out meanwhile.
        return QTest::qWaitFor([&] { return shown().size() == count; }, 10000);
    }
    // Time passes, and what it made due runs.
    void pass(std::chrono::milliseconds time)
    {
        // Only the test clock jumps; the short real wait lets the event loop run what has become
        // due. Ten seconds for the application thus cost about 20 ms.
        m_clock->advance(time);
        QTest::qWait(20);
    }

    std::unique_ptr<StandInNotificationServer> m_server;
};

TEST_F(CallEventsTest, CallsTheUserDoesNotFollowShowNothing)
{
    // In each case the key is set, the script played, and the key removed again, so that one
    // filter cannot hide the calls of the next case.
    struct Case
    {
        const char *what;
        QString key;
        QVariant value;
        const char *script;
    };
    // Two cases filter by a list, two by direction, and the last switches monitoring off
    // altogether. That one stands last because a new connection has to be awaited after it, which
    // the loop does not do.
    const QList<Case> cases{
        {"incoming to an own number not followed", QVXMSNNotMonitoredKey, QStringList{QStringLiteral("987654")},
         "incoming-call.txt"},
        {"outgoing from an extension not followed", QVXExtensionsNotMonitoredKey, QStringList{QStringLiteral("2")},
         "outgoing-call.txt"},
        {"incoming not followed", QVXMonitorInboundCallsKey, false, "incoming-call.txt"},
        {"outgoing not followed", QVXMonitorOutboundCallsKey, false, "outgoing-call.txt"},
        {"monitoring switched off", QVXEnableCallMonitor, false, "incoming-call.txt"},
    };
    connected();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settings().setValue(c.key, c.value);
        play(QString::fromLatin1(c.script));
        // A call that must not show gives no event to wait for, so the script gets a fixed 300 ms
        // to arrive and be handled.
        QTest::qWait(300);
        EXPECT_TRUE(shown().isEmpty());
        (void)settings().remove(c.key);
    }
    // Switching the monitor on again detects the box again: a new monitor.
    ASSERT_TRUE(waitUntilDetectionIdle());
    // Both counts are needed: a single open connection could still be the old one, and a second
    // accepted one could exist while the old is still open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitorService().acceptedCount() >= 2 && monitorService().connectionCount() == 1; }, 10000));
    QTest::qWait(50);
    // What is followed shows.
    play(QStringLiteral("outgoing-call.txt"));
    // This is the counter-check: with the filters removed a script does lead to a shown call, so
    // the empty results above come from the settings.
    EXPECT_TRUE(waitForShown(1));
}

// Follows one call through its three stages: ringing with the bare number, named by the address
// book, and ended. Each later stage must replace the first notification instead of adding one.
TEST_F(CallEventsTest, ACallIsOneNotificationThatStaysUntilItsEnd)
{
    startServer();
    settings().setValue(QVXUseDesktopNotificationsKey, true);
    connected();
    send("RING;0;0301234567;987654;SIP0;");
    const auto ringing = notificationsWhen([](const auto &seen) { return !seen.isEmpty(); });
    ASSERT_FALSE(ringing.isEmpty());
    const StandInNotificationServer::Notification first = ringing.first();
    EXPECT_EQ(first.appName, QCoreApplication::applicationName());
    // In the desktop notification protocol a replaced ID of 0 asks for a new notification, a
    // timeout of 0 means it does not expire, and -1 leaves the expiry to the server.
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.expireTimeout, 0) << "live calls stay";
    EXPECT_FALSE(first.summary.isEmpty());
    EXPECT_TRUE(first.body.contains(QStringLiteral("987654"))) << qPrintable(first.body);
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("de.wexmure.parlovoSuite"));

    // The address book knows the caller, with a picture: the lookup's report replaces the notification.
    const auto named = notificationsWhen([](const auto &seen) {
        // The whole list is searched, so it does not matter how many updates arrive before or
        // after the one with the name.
        return std::any_of(seen.begin(), seen.end(), [](const auto &n) { return n.body.contains(QStringLiteral("Anna")); });
    });
    const auto withName = std::find_if(named.begin(), named.end(), [](const auto &n) { return n.body.contains(QStringLiteral("Anna")); });
    ASSERT_NE(withName, named.end());
    EXPECT_EQ(withName->replacesId, first.id);
    // A missing hint would give an empty variant and so a null image, which fails here as well.
    EXPECT_FALSE(withName->hints.value(QStringLiteral("image-data")).value<QImage>().isNull());

    // The field after the event name is the connection ID; this 0 ties the end to the RING;0 line
    // above.
    send("DISCONNECT;0;0;");
    const auto all = notificationsWhen([](const auto &seen) { return seen.last().expireTimeout != 0; });
    EXPECT_EQ(all.last().replacesId, first.id);
    EXPECT_EQ(all.last().expireTimeout, -1) << "an ended call's notification expires";
    for (const auto &notification : all)
        EXPECT_EQ(notification.id, first.id) << "one notification per call";
    // The ended call may still be listed at this point, until its ten seconds are over, so both
    // none and one are accepted.
    EXPECT_TRUE(shown().size() <= 1);
    pass(10s);
    EXPECT_TRUE(shown().isEmpty()) << "nothing kept of an ended call";
}

// These functions work on the call's values alone and need neither application nor server. The
// body puts the remote party, its additional information, and the local label with its number on a
// line each.
TEST(CallNotifierText, NamesAreEscapedForServersThatReadMarkup)
{
    const QVariantMap call{{QVXFritzMonitorHeaderLabelKey, QStringLiteral("Anruf")},
                           {QVXFritzMonitorRemoteInfoKey, QStringLiteral("Müller & <Söhne>")},
                           {QVXFritzMonitorAdditionalRemoteInfoKey, QStringLiteral("Berlin")},
                           {QVXFritzMonitorLocalLabelKey, QStringLiteral("an")},
                           {QVXFritzMonitorLocalNumberKey, QStringLiteral("987654")}};
    EXPECT_EQ(QVXCallNotifier::summary(call), QStringLiteral("Anruf"));
    EXPECT_EQ(QVXCallNotifier::body(call, false), QStringLiteral("Müller & <Söhne>\nBerlin\nan 987654"));
    // Only the markup characters change: & becomes &amp;, < becomes &lt; and > becomes &gt;, while
    // the umlauts and the line breaks stay.
    EXPECT_EQ(QVXCallNotifier::body(call, true), QStringLiteral("Müller &amp; &lt;Söhne&gt;\nBerlin\nan 987654"));
}

TEST_F(CallEventsTest, AMarkupServerGetsTheBodyEscaped)
{
    // A server announcing this capability interprets tags in the body, so an unescaped <b> from a
    // caller's name would turn into formatting.
    startServer({DesktopNotifications::BodyMarkupCapability});
    auto notifications = std::make_shared<DesktopNotifications>();
    QVXCallNotifier notifier(notifications, QStringLiteral("de.wexmure.parlovoSuite"));
    notifier.show({{QVXFritzMonitorConnectionIDKey, QStringLiteral("7")},
                   {QVXFritzMonitorRemoteInfoKey, QStringLiteral("<b>x</b>")}});
    const auto seen = notificationsWhen([](const auto &all) { return !all.isEmpty(); });
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().body.startsWith(QStringLiteral("&lt;b&gt;x&lt;/b&gt;"))) << qPrintable(seen.first().body);
}

TEST_F(CallEventsTest, ANotificationTheUserClosedIsForgotten)
{
    startServer();
    auto notifications = std::make_shared<DesktopNotifications>();
    QVXCallNotifier notifier(notifications, QStringLiteral("de.wexmure.parlovoSuite"));
    const QVariantMap ringing{{QVXFritzMonitorConnectionIDKey, QStringLiteral("7")}};
    notifier.show(ringing);
    const auto first = notificationsWhen([](const auto &all) { return !all.isEmpty(); });
    ASSERT_FALSE(first.isEmpty());
    m_server->closeNotification(first.first().id);
    // The closing reaches the notifier through the event loop. Showing the call again before that
    // could still name the closed notification as the one to replace.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.isShowing(QStringLiteral("7")); }, 5000));
    notifier.show(ringing);
    const auto again = notificationsWhen([](const auto &all) { return all.size() == 2; });
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again.last().replacesId, 0u) << "a new notification, not the closed one";
}

TEST_F(CallEventsTest, WithoutANotificationServerTheCallGetsAWindow)
{
    // The setting asks for notifications, but startServer() is not called, so the call has to fall
    // back to a window.
    settings().setValue(QVXUseDesktopNotificationsKey, true);
    connected();
    send("RING;0;0301234567;987654;SIP0;");
    ASSERT_TRUE(waitForShown(1));
    QVXFritzMonitorWindowController *controller = m_parlovo->callEvents().windowController(shown().first());
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(controller->shouldFadeWindow());
}

// On the test clock call 1 ends at 0 s and call 2 at 5 s. At 10 s only call 2 may be left, and at
// 15 s none.
TEST_F(CallEventsTest, EachCallsWindowClosesTenSecondsAfterItsOwnEnd)
{
    connected();
    send("RING;1;0301234567;987654;SIP0;");
    send("RING;2;089111222;987654;ISDN;");
    ASSERT_TRUE(waitForShown(2));
    const QStringList calls = shown();
    send("DISCONNECT;1;0;");
    // The line travels over a real connection. It must have been handled before the clock moves,
    // or the call's ten seconds would start 5 s late.
    QTest::qWait(200);
    pass(5s);
    send("DISCONNECT;2;0;");
    QTest::qWait(200);
    pass(5s);
    ASSERT_EQ(shown().size(), 1) << "the first call's 10 s are over";
    pass(5s);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(CallEventsTest, AShownCallClosesAtItsEndWhenMonitoringWasSwitchedOff)
{
    startServer();
    settings().setValue(QVXUseDesktopNotificationsKey, true);
    connected();
    send("RING;1;0301234567;987654;SIP0;");
    ASSERT_TRUE(waitForShown(1));
    // Switched off between the ring and the end: the end must still get through, or a notification
    // that does not expire would stay on the desktop.
    settings().setValue(QVXEnableCallMonitor, false);
    send("DISCONNECT;1;0;");
    const auto seen = notificationsWhen([](const auto &all) { return !all.isEmpty() && all.last().expireTimeout != 0; });
    EXPECT_EQ(seen.last().expireTimeout, -1) << "the sticky notification is replaced by one that expires";
    pass(10s);
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(CallEventsTest, ReplacingTheMonitorClosesItsCalls)
{
    QVXParlovo &parlovo = connected();
    send("RING;1;0301234567;987654;SIP0;");
    ASSERT_TRUE(waitForShown(1));
    // The QPointer becomes null if the window is deleted, so the wait below accepts a window that
    // is gone as well as one that is only hidden.
    QPointer<QVXFritzMonitorWindow> window = parlovo.callEvents().windowController(shown().first())->window();
    // Taken before the replacement, so that the wait below can tell the new monitor's connection
    // from the old one.
    const int accepted = monitorService().acceptedCount();
    ASSERT_TRUE(parlovo.installMonitorForHost(m_box->address().toString()));
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window || !window->isVisible(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitorService().acceptedCount() > accepted && monitorService().connectionCount() == 1; }, 10000));
    QTest::qWait(50);

    // The new monitor must show calls of its own; dropping it without a successor then has to
    // close them too.
    send("RING;2;0301234567;987654;SIP0;");
    ASSERT_TRUE(waitForShown(1));
    parlovo.dropMonitor();
    EXPECT_TRUE(shown().isEmpty());
}

} // namespace
