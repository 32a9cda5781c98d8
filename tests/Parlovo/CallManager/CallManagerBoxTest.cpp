// The call manager against the simulated box: the dial reaches click-to-dial, the
// call monitor ends the dialling, refusals end it too, and the main thread never waits.
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxDial.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "tests/Library/TalvorenTools/FritzBox/AnalysisTestSupport.h"
#include "tests/Parlovo/CallManager/CallManagerTestSupport.h"
#include "tests/fakebox/callmonitor/CallMonitorService.h"

#include <QThreadPool>
#include <QTimer>

namespace {

using namespace std::chrono_literals;
using Kind = ClickToDialEvent::Kind;

// Adds a real call monitor connection to the call manager's fixture, so a test can follow a dial
// to the box and back through the monitor's reports.
class CallManagerBoxTest : public CallManagerTest
{
protected:
    void TearDown() override
    {
        // The monitor stops first, so no new reports come in; then the lookups already queued
        // finish, before the base class takes down what they may still use.
        m_monitor.reset();
        QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
        CallManagerTest::TearDown();
    }

    // A call monitor of the box, connected.
    void startMonitor()
    {
        m_monitor = QVXFritzMonitor::fritzMonitorWithHost(m_box->address().toString(), m_model->telephoneNumbering());
        ASSERT_TRUE(m_monitor);
        m_monitor->startMonitoring();
        // Both ends are checked, the monitor's status and the box's connection count, so a call
        // played afterwards finds its listener.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_monitor->monitorStatus() == QVXFritzMonitorStatusOpen; }, 5000));
        ASSERT_TRUE(m_box->service<CallMonitorService>()->waitForConnections(1));
    }

    std::unique_ptr<QVXFritzMonitor> m_monitor;
};

TEST_F(CallManagerBoxTest, TheBoxDialsAndTheConnectOnThatPortEndsTheDialling)
{
    // Seen before the manager sees them: what the monitor reported when dialling ended.
    QList<int> reported;
    const Subscription reports = NotificationCenter::defaultCenter().addObserver(
        QVXFritzMonitorConnectionStateChangedNotification, nullptr,
        [&reported](const Notification &notification) {
            reported.append(notification.userInfo.value(QVXFritzMonitorConnectionTypeKey).toInt());
        });
    startMonitor();
    // The POTS line is the one with the prefix *11#, which is why 0897654321 reaches the box as
    // *11#0897654321# further down.
    manager().setMSN(lineOfType(diallingLines(), QVXFritzBoxFonMSNTypePOTS));
    QSignalSpy dialling(&manager(), &QVXFritzCallManager::diallingChanged);
    QList<int> reportedWhenItEnded;
    // Copies the reports at the moment dialling ends; reading them after the wait could include
    // later ones.
    QObject::connect(&manager(), &QVXFritzCallManager::diallingChanged, [&](bool now) {
        if (!now)
            reportedWhenItEnded = reported;
    });

    manager().call(QStringLiteral("0897654321"));
    EXPECT_TRUE(manager().dialling());
    ASSERT_TRUE(waitForClickToDial(1));
    const ClickToDialEvent dial = clickToDial().events().first();
    EXPECT_EQ(dial.kind, Kind::Dial);
    EXPECT_EQ(dial.number, QStringLiteral("*11#0897654321#"));
    EXPECT_EQ(dial.port, QStringLiteral("1"));
    EXPECT_TRUE(dial.carriedOut()) << qPrintable(dial.refusal);
    QFile log(m_box->runFolder() + QStringLiteral("/click-to-dial.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("dial *11#0897654321# on port 1\n"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager().dialling(); }, 10000));
    // One change to true and one to false, so dialling did not flicker in between.
    EXPECT_EQ(dialling.size(), 2);
    // Two reports by then mean that the CALL alone left the dialling on.
    ASSERT_EQ(reportedWhenItEnded.size(), 2) << "CALL, then CONNECT";
    // The value carries more than the phase, so the mask cuts out the part to compare.
    EXPECT_EQ(reportedWhenItEnded.last() & QVXFritzMonitorPhaseMask, QVXFritzMonitorPhaseConnected);
    EXPECT_EQ(m_panel->shownNumber(), QStringLiteral("0897654321"));
    // The tones play the number, not the dial string: the dial tone and ten digits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_sounds->played.size() == 11; }, 5000)) << m_sounds->played.size();
}

TEST_F(CallManagerBoxTest, ACallOnAnotherPortDoesNotEndTheDialling)
{
    int ended = 0;
    const Subscription reports = NotificationCenter::defaultCenter().addObserver(
        QVXFritzMonitorConnectionStateChangedNotification, nullptr, [&ended](const Notification &notification) {
            // The bool adds 1 for an ended connection and 0 for the other reports.
            ended += isEndedConnection(notification.userInfo.value(QVXFritzMonitorConnectionTypeKey).toInt());
        });
    startMonitor();
    // The box's script plays the call on the first port's device; the manager rings the second.
    manager().setCallPort(diallingPorts().at(1).toMap());
    manager().call(QStringLiteral("0897654321"));
    ASSERT_TRUE(waitForClickToDial(1));
    EXPECT_EQ(clickToDial().events().first().port, QStringLiteral("2"));
    // The other port's call has run through to its end, so its connect has passed too without
    // ending the dialling. It takes cancelCall() to do that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == 1; }, 10000));
    EXPECT_TRUE(manager().dialling());
    manager().cancelCall();
    EXPECT_FALSE(manager().dialling());
}

TEST_F(CallManagerBoxTest, ARefusedOrUnreachableDialEndsTheDiallingAndSaysWhy)
{
    // The user has switched click-to-dial off in the box, which no command can undo.
    m_box->service<WebInterfaceService>()->webcm()->lockValue(QStringLiteral("telcfg:settings/UseClickToDial"), QStringLiteral("0"));
    // Starts before the call, so the error line is sure to be caught.
    Log::Capture log;
    manager().call(QStringLiteral("0897654321"));
    EXPECT_TRUE(manager().dialling());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager().dialling(); }, 20000));
    // The box records a refused dial as well, with its reason.
    ASSERT_EQ(clickToDial().events().size(), 1);
    EXPECT_EQ(clickToDial().events().first().refusal, QStringLiteral("click-to-dial off"));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <QVXFritzCallManager> the box did not dial")));
    ASSERT_EQ(m_panel->failures.size(), 1);
    EXPECT_TRUE(m_panel->failures.first().is(QVXFritzBoxDialErrorDomain, QVXFritzBoxDialErrorRefused));

    // A box that is gone.
    m_box->stop();
    manager().call(QStringLiteral("0897654321"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager().dialling(); }, 30000));
    // Counts both failures of this test: the refusal above and the box that is gone.
    EXPECT_EQ(m_panel->failures.size(), 2);
}

TEST_F(CallManagerBoxTest, AHangUpNeverOvertakesItsDial)
{
    // Both calls are made before the event loop runs again. Dialling is over at once for the
    // manager, while the box still gets the two commands one after the other, dial first.
    manager().call(QStringLiteral("0897654321"));
    manager().cancelCall();
    EXPECT_FALSE(manager().dialling());
    ASSERT_TRUE(waitForClickToDial(2));
    const QList<ClickToDialEvent> events = clickToDial().events();
    EXPECT_EQ(events.at(0).kind, Kind::Dial);
    EXPECT_EQ(events.at(1).kind, Kind::HangUp);
    EXPECT_EQ(events.at(1).port, QStringLiteral("1"));
    EXPECT_TRUE(events.at(1).carriedOut());
    EXPECT_TRUE(m_panel->failures.isEmpty());
}

TEST_F(CallManagerBoxTest, TheMainThreadKeepsRunningWhileTheBoxIsSlow)
{
    WebcmInterface &webcm = *m_box->service<WebInterfaceService>()->webcm();
    // The box keeps the dial command without answering until it is released, which stands for a
    // slow box.
    webcm.holdCommandNaming(QStringLiteral("telcfg:command/Dial"));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);

    manager().call(QStringLiteral("0897654321"));
    EXPECT_TRUE(manager().dialling());
    // The ticks are counted only once the command is really held, so the time before it does not
    // help the result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return webcm.isHolding(); }, 10000));
    const int before = ticks;
    QTest::qWait(300);
    // A 10 ms timer could tick about 30 times in 300 ms; asking for more than 5 leaves room for a
    // busy machine, while a blocked thread would give next to none.
    EXPECT_GT(ticks, before + 5) << "the main thread's timers ran while the box held the dial";
    // The manager answers meanwhile too.
    manager().setTelephoneNumber(QStringLiteral("0301234567"));
    EXPECT_EQ(m_panel->shownNumber(), QStringLiteral("0301234567"));
    EXPECT_TRUE(manager().dialling());
    // No event is recorded before the release, so the dial was still open during all the checks
    // above.
    EXPECT_TRUE(clickToDial().events().isEmpty());

    webcm.releaseHeldCommand();
    ASSERT_TRUE(waitForClickToDial(1));
    EXPECT_TRUE(clickToDial().events().first().carriedOut());
}

// The "dialling" box as the application's analysis reads it: what the tests above assume.
class DiallingBoxAnalysisTest : public AnalysisTest
{
};

TEST_F(DiallingBoxAnalysisTest, HasTwoTelephonesAndTheLinesTheTestsUse)
{
    FakeBox *box = addBox(QStringLiteral("dialling"));
    startNetwork();
    const auto model = modelOf(box);
    storeBoxPassword(model, QStringLiteral("dial-geheim"));
    ASSERT_TRUE(runNextAnalysis());
    ASSERT_TRUE(lastResult());
    // Compared with the same helpers the tests above take their ports and lines from, so a change
    // to the box's fixture shows up here first.
    EXPECT_EQ(model->availablePhonePorts(), diallingPorts());
    EXPECT_EQ(model->availableMSN(), diallingLines());
    // Four lines, of which the third has the prefix *11# that the first test expects in its dial
    // string.
    EXPECT_EQ(fieldOf(model->availableMSN(), QVXFritzBoxFonMSNDialPrefixKey), (QStringList{"", "", "*11#", "*121#"}));
}

} // namespace
