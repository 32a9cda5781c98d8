// The monitor against the simulated box's call-monitor port and directory.
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Platform/AddressBook/AddressBook.h"
#include "Platform/AddressBook/AddressBookLabels.h"
#include "Platform/DistributedNotificationCenter.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/directory/DirectoryService.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestDesktopSession.h"

#include <QCoreApplication>
#include <QTest>
#include <QThreadPool>

#include <cerrno>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The tests expect a lookup of 0301234567 to find exactly this one record id, so it has to match
// the card in the vCard fixtures.
const QString AnnaId = QStringLiteral("6c1c0d4e-anna-muster");

// Keeps reports and errors in order of arrival, so a test can pick them by index or compare whole
// sequences. It answers yes to the CAPI request and counts it, which is how the recovery test sees
// that a restart was asked for.
class RecordingDelegate final : public QVXFritzMonitorDelegate
{
public:
    void connectionStateChanged(QVXFritzMonitor &, const QVariantMap &connection) override { reports.append(connection); }
    void presentError(QVXFritzMonitor &, const QVXError &error) override { presented.append(error); }
    bool enableCapiSupport(QVXFritzMonitor &) override
    {
        ++capiRequests;
        return true;
    }

    QList<QVariantMap> reports;
    QList<QVXError> presented;
    int capiRequests = 0;
};

// Stores what the call scripts would be started with, so the maps can be compared one by one with
// those the delegate got.
class RecordingScripts final : public QVXFritzMonitorCallScripts
{
public:
    void runScriptsForConnection(const QVariantMap &connection) override { reports.append(connection); }
    QList<QVariantMap> reports;
};

// Each test runs a real monitor against a simulated box, with sockets in real time and all pauses
// on a manual clock. Waiting therefore comes in two kinds: qWaitFor for network traffic,
// clock->advance for timers. SetUp makes the monitor but does not start it, so a test can first
// make the box refuse or add observers.
class FritzMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected texts are German, such as "Ankommender Ruf (Internet)" and "Monitor neu
        // starten", so the language cannot be left to the machine.
        Localized::setLanguage(QStringLiteral("de"));
        // Installed before the monitor exists, so that its timers run on this clock from the start
        // and an hour or a day passes in one call.
        Clock::install(clock);
        const Result<FakeBox *> added = network.addFixtureBox(QStringLiteral("calls"));
        ASSERT_TRUE(added.ok()) << qPrintable(added.error().localizedDescription());
        box = *added;
        ASSERT_TRUE(network.startNetworkServices().ok());
        network.applyToNetworkTargets();
        directory = network.networkService<DirectoryService>();
        directory->applyToNetworkTargets();
        callMonitor = box->service<CallMonitorService>();
        ASSERT_NE(callMonitor, nullptr);
        QVXTelephoneNumberingLookup::setAddressBook(&book);
        monitor = QVXFritzMonitor::fritzMonitorWithHost(box->address().toString(), numbering);
        ASSERT_TRUE(monitor);
        monitor->setDelegate(&delegate);
    }

    void TearDown() override
    {
        // The order matters: first the monitor goes, then the lookup threads finish, then queued
        // events are handled, and after that the address book is taken away. A lookup still
        // running would otherwise lose the book it reads from.
        monitor.reset();
        QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
        QCoreApplication::processEvents();
        QVXTelephoneNumberingLookup::setAddressBook(nullptr);
        Clock::install(nullptr);
        Localized::setLanguage(QString());
    }

    // Starts the monitor and waits until its connection is up.
    void startAndConnect()
    {
        monitor->startMonitoring();
        ASSERT_TRUE(waitUntilOpen());
    }

    // Both ends have to agree: the monitor says it is open and the box holds exactly the
    // connection expected. The status alone could be ahead of the box, and a line sent then might
    // have no receiver.
    bool waitUntilOpen()
    {
        return QTest::qWaitFor([&] { return monitor->monitorStatus() == QVXFritzMonitorStatusOpen; }, 5000)
               && callMonitor->waitForConnections(1);
    }

    // The count runs from the start of the test and includes repeats after a lookup. More reports
    // than asked for also pass, so a test that means an exact number checks the size afterwards.
    bool waitForReports(qsizetype count)
    {
        return QTest::qWaitFor([&] { return delegate.reports.size() >= count; }, 5000);
    }

    // Every lookup done and its repeat report delivered.
    void settleLookups()
    {
        // Waiting for the pool blocks this thread and handles no events, so results posted by the
        // workers are still queued when it returns. The second pass of processEvents is for events
        // that were queued while the first one ran.
        QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Advances the clock to the pending reconnection and waits for its outcome.
    void retryNow()
    {
        // Moves the clock by exactly the announced pause, for example 4 s when 4 s are pending.
        // The connection itself needs the event loop, so a caller that wants the outcome follows
        // with waitUntilOpen or a wait on the error counter. A failed assertion here leaves this
        // helper, not the calling test.
        const std::optional<std::chrono::milliseconds> delay = monitor->pendingRetryDelay();
        ASSERT_TRUE(delay);
        clock->advance(*delay);
    }

    // A report without a type would read as 0, which is also the type of an incoming ring.
    static QList<int> typesOf(const QList<QVariantMap> &reports)
    {
        QList<int> types;
        for (const QVariantMap &report : reports)
            types.append(report.value(QVXFritzMonitorConnectionTypeKey).toInt());
        return types;
    }

    // Declared first, so it is set up before the other members and taken down after them.
    TemporaryEnvironment environment;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    FakeBoxNetwork network;
    // The box and its services are plain pointers obtained from the network in SetUp. They are not
    // deleted here and must not be used once the network is gone.
    FakeBox *box = nullptr;
    CallMonitorService *callMonitor = nullptr;
    DirectoryService *directory = nullptr;
    // The lookup gets a bare pointer to this book, hence the reset to nullptr in TearDown before
    // the fixture is destroyed.
    AddressBook book{QStringLiteral(PARLOVO_VCARD_FIXTURES)};
    std::shared_ptr<QVXTelephoneNumbering> numbering
        = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), QStringLiteral("30"));
    RecordingDelegate delegate;
    // Declared after the delegate it points to, so even without the reset in TearDown it would be
    // destroyed before it.
    std::unique_ptr<QVXFritzMonitor> monitor;
};

} // namespace

TEST_F(FritzMonitorTest, IncomingCallThenItsCallerFromTheAddressBook)
{
    startAndConnect();
    ASSERT_TRUE(callMonitor->playScript(QStringLiteral("incoming-call.txt")).ok());
    ASSERT_TRUE(waitForReports(3));
    settleLookups();
    ASSERT_TRUE(waitForReports(4));

    // The lookup runs beside the call, so its repeat may come between any two events of the call.
    // Sorting by the duplicate flag makes the order of the events testable without fixing the
    // place of the repeat.
    QList<QVariantMap> events;
    QList<QVariantMap> repeats;
    for (const QVariantMap &report : std::as_const(delegate.reports))
        (report.value(QVXFritzMonitorIsDuplicateMessageKey).toBool() ? repeats : events).append(report);
    EXPECT_EQ(typesOf(events), (QList<int>{0, 10, 12}));
    const QVariantMap ring = events.first();
    EXPECT_EQ(ring.value(QVXFritzMonitorRemoteInfoKey).toString(), QStringLiteral("0301234567"));
    EXPECT_EQ(ring.value(QVXFritzMonitorHeaderLabelKey).toString(), QStringLiteral("Ankommender Ruf (Internet)"));
    EXPECT_TRUE(ring.value(QVXFritzMonitorHostAddressesKey).toStringList().contains(box->address().toString()));

    // Three events with the same caller give one repeat, not one for each event.
    ASSERT_EQ(repeats.size(), 1);
    const QVariantMap repeat = repeats.first();
    EXPECT_TRUE(repeat.value(QVXPhoneNumberLookupIsAddressBookLookupKey).toBool());
    EXPECT_FALSE(repeat.value(QVXFritzMonitorRemoteInfoKey).toString().isEmpty());
    // The name found takes the place of the number: the ring showed 0301234567 here, the repeat
    // shows the person.
    EXPECT_EQ(repeat.value(QVXFritzMonitorRemoteInfoKey), repeat.value(QVXPhoneNumberLookupNameKey));
    // For a hit in the address book the second line is the label of the matching number, here the
    // localized word for work.
    EXPECT_EQ(repeat.value(QVXFritzMonitorAdditionalRemoteInfoKey).toString(),
              AddressBookLabels::localizedLabel(QVXABWorkLabel));
    EXPECT_EQ(repeat.value(QVXPhoneNumberLookupABRecordUUIDArrayKey).toStringList(), QStringList{AnnaId});
    EXPECT_TRUE(repeat.value(QVXFritzMonitorDidLookupKey).toBool());
    // A hit in the address book ends the search, so the directory is not asked at all.
    EXPECT_EQ(directory->receivedRequests().size(), 0);
}

TEST_F(FritzMonitorTest, OutgoingCallLooksUpOnceInTheDirectory)
{
    // The directory answers after every line of the call has come.
    directory->setDelay(300ms);
    startAndConnect();
    ASSERT_TRUE(callMonitor->playScript(QStringLiteral("outgoing-call.txt")).ok());
    ASSERT_TRUE(waitForReports(3));
    EXPECT_EQ(typesOf(delegate.reports), (QList<int>{1, 11, 13}));
    EXPECT_EQ(delegate.reports.first().value(QVXFritzMonitorRemoteNumberKey).toString(), QStringLiteral("0897654321"));
    settleLookups();
    ASSERT_TRUE(waitForReports(4));
    const QVariantMap repeat = delegate.reports.last();
    EXPECT_TRUE(repeat.value(QVXFritzMonitorIsDuplicateMessageKey).toBool());
    // The repeat carries the state of the call at the time the answer came, not at the time the
    // search began. The search started with type 1, but after 300 ms the call had reached 13.
    EXPECT_EQ(repeat.value(QVXFritzMonitorConnectionTypeKey).toInt(), 13);
    EXPECT_EQ(repeat.value(QVXFritzMonitorRemoteInfoKey).toString(), QStringLiteral("Praxis Dr. Weber"));
    // A directory entry has no label, so the number moves to the second line when the name takes
    // the first.
    EXPECT_EQ(repeat.value(QVXFritzMonitorAdditionalRemoteInfoKey).toString(), QStringLiteral("0897654321"));
    // All three lines of the call belong to one search, so one request is enough.
    EXPECT_EQ(directory->receivedRequests().size(), 1);
    EXPECT_EQ(delegate.reports.size(), 4);
}

TEST_F(FritzMonitorTest, AnonymousCallIsNotLookedUp)
{
    startAndConnect();
    ASSERT_TRUE(callMonitor->playScript(QStringLiteral("anonymous-missed-call.txt")).ok());
    ASSERT_TRUE(waitForReports(2));
    // If a lookup had been started by mistake, its repeat would arrive here and make the count
    // below 3 instead of 2.
    settleLookups();
    EXPECT_EQ(delegate.reports.size(), 2);
    EXPECT_EQ(typesOf(delegate.reports), (QList<int>{0, 4}));
    EXPECT_EQ(delegate.reports.first().value(QVXFritzMonitorRemoteInfoKey).toString(), QStringLiteral("Unbekannt"));
}

TEST_F(FritzMonitorTest, SplitLongAndMalformedLines)
{
    startAndConnect();
    // Capturing begins once the connection is up, so the messages searched for below come from the
    // lines sent in this test.
    Log::Capture log;
    // The first piece ends after 11 bytes, "23.06.10 14", in the middle of the time. The full date
    // in the report shows that the pieces were joined before the line was taken apart.
    callMonitor->sendSplit("23.06.10 14:03:17;RING;0;0301234567;987654;SIP0;\r\n", 11);
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(delegate.reports.first().value(QVXFritzMonitorEventDateKey).toString(), QStringLiteral("23.06.10 14:03:17"));

    ASSERT_TRUE(callMonitor->playScript(QStringLiteral("malformed.txt")).ok());
    // 5000 digits exceed the limit of 4096 bytes for a line. The overlong line is dropped up to
    // its end and reading goes on with the next one, which is why the DISCONNECT after it still
    // counts.
    callMonitor->sendRaw(QByteArray(5000, '7') + "\r\n");
    callMonitor->sendSplit("d;DISCONNECT;0;12;\r\n", 17); // the CR in one write, the LF in the next
    // Call 0 rang but was not answered, so its end is reported as a failed incoming call. Lines
    // are handled in order, so once this report is there the bad lines before it have been dealt
    // with. The wait looks for the type, not a count, because the repeat may come first.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return typesOf(delegate.reports).contains(QVXFritzMonitorConnectionIncomingFailedType);
    }, 5000));
    // The number of elements a line needs depends on its kind, from 4 to 7, and each shortage is
    // logged with its own number. A line without a type is logged as unknown with an empty name.
    for (const char *expected : {"Unknown message type from box: 'HANGUP'", "message doesn't contain at least 6 elements",
                                 "message doesn't contain at least 7 elements", "message doesn't contain at least 5 elements",
                                 "message doesn't contain at least 4 elements", "Unknown message type from box: ''",
                                 "longer than 4096 bytes dropped"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(expected))) << expected;
    // The callers' numbers stay out of the log.
    EXPECT_FALSE(log.contains(QStringLiteral("0301234567")));
    settleLookups();
    EXPECT_EQ(delegate.reports.size(), 3); // the repeat after the lookup, nothing for the bad lines
}

TEST_F(FritzMonitorTest, ReconnectsWithGrowingPausesAfterCloseResetAndRefusal)
{
    startAndConnect();
    EXPECT_FALSE(monitor->pendingRetryDelay());

    callMonitor->closeConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->pendingRetryDelay().has_value(); }, 5000));
    EXPECT_EQ(*monitor->pendingRetryDelay(), 1s);
    EXPECT_EQ(monitor->monitorStatus(), QVXFritzMonitorStatusError);
    EXPECT_EQ(monitor->errorCounter(), 0); // the end of the stream is no error
    // Never at once: nothing happens until the pause is over.
    QTest::qWait(50);
    // The 50 ms are real time in which the manual clock stands still, so a second connection would
    // mean a retry that did not wait for its timer.
    EXPECT_EQ(callMonitor->acceptedCount(), 1);
    retryNow();
    ASSERT_TRUE(waitUntilOpen());
    EXPECT_EQ(callMonitor->acceptedCount(), 2);

    callMonitor->resetConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->pendingRetryDelay().has_value(); }, 5000));
    // The pause doubles although the monitor was connected in between, since that connection
    // lasted less than a minute on the clock. Unlike the close before it, a reset does count as an
    // error.
    EXPECT_EQ(*monitor->pendingRetryDelay(), 2s);
    EXPECT_EQ(monitor->errorCounter(), 1);

    ASSERT_TRUE(callMonitor->setRefusing(true).ok());
    // The doubling goes on from the 2 s before: 4, 8, 16, 32, and then 60 instead of 64, where it
    // stays.
    for (const auto expected : {4s, 8s, 16s, 32s, 60s, 60s}) {
        // Read before the clock moves, since the refusal may be counted as soon as events are
        // handled.
        const int errors = monitor->errorCounter();
        retryNow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->errorCounter() == errors + 1; }, 5000));
        ASSERT_TRUE(monitor->pendingRetryDelay());
        EXPECT_EQ(*monitor->pendingRetryDelay(), expected);
    }

    ASSERT_TRUE(callMonitor->setRefusing(false).ok());
    retryNow();
    ASSERT_TRUE(waitUntilOpen());
    // An open connection clears the error counter at once, but not the pause, which the loop below
    // still finds at 60 s.
    EXPECT_EQ(monitor->errorCounter(), 0);
    // A box that writes a line and closes at once is not asked again sooner.
    for (const auto expected : {60s, 60s}) {
        callMonitor->sendLine("d;RING;0;0301234567;987654;POTS;");
        // The target is worked out from the current size before waiting, because earlier rounds
        // and their repeats have already left reports behind.
        ASSERT_TRUE(waitForReports(int(delegate.reports.size()) + 1));
        callMonitor->closeConnections();
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->pendingRetryDelay().has_value(); }, 5000));
        EXPECT_EQ(*monitor->pendingRetryDelay(), expected);
        retryNow();
        ASSERT_TRUE(waitUntilOpen());
    }
    // A connection that stayed up for a minute starts the pauses from the shortest again.
    clock->advance(59s);
    callMonitor->closeConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->pendingRetryDelay().has_value(); }, 5000));
    // One second short of the minute, so the long pause remains. The same steps with 60 s below
    // bring it back to 1 s.
    EXPECT_EQ(*monitor->pendingRetryDelay(), 60s);
    retryNow();
    ASSERT_TRUE(waitUntilOpen());
    clock->advance(60s);
    callMonitor->closeConnections();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->pendingRetryDelay().has_value(); }, 5000));
    EXPECT_EQ(*monitor->pendingRetryDelay(), 1s);
}

TEST_F(FritzMonitorTest, BoxRestartingInTheMiddleOfACall)
{
    startAndConnect();
    callMonitor->sendLine("23.06.10 14:03:17;RING;0;0301234567;987654;SIP0;");
    callMonitor->sendLine("23.06.10 14:03:21;CONNECT;0;1;0301234567;");
    ASSERT_TRUE(waitForReports(2));
    // The box goes down with half a line on its way, and refuses while it starts.
    callMonitor->sendRaw("23.06.10 14:04;DISC");
    // The half line has no line end, so it is still waiting in the monitor when the connection
    // breaks. If it were kept, the next line would be glued to it as "DISC23.06.10 14:05:40" and
    // its type would be unknown.
    callMonitor->resetConnections();
    ASSERT_TRUE(callMonitor->setRefusing(true).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->pendingRetryDelay().has_value(); }, 5000));
    retryNow();
    // The reset was the first error, the refused attempt is the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->errorCounter() == 2; }, 5000));
    ASSERT_TRUE(callMonitor->setRefusing(false).ok());
    retryNow();
    ASSERT_TRUE(waitUntilOpen());

    // The call is still known after the reconnection; the half line was forgotten.
    callMonitor->sendLine("23.06.10 14:05:40;DISCONNECT;0;139;");
    // Type 12, the end of an answered call, is possible only because the CONNECT from before the
    // break is remembered. The test looks at the last report instead of a count, as the caller's
    // repeat can come at any time.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !delegate.reports.isEmpty()
               && delegate.reports.last().value(QVXFritzMonitorConnectionTypeKey).toInt() == 12;
    }, 5000));
    // The duration is handed on as the text the box sent. It fits the times of the call: from
    // 14:03:21 to 14:05:40 are 139 seconds.
    EXPECT_EQ(delegate.reports.last().value(QVXFritzMonitorConnectionDurationKey).toString(), QStringLiteral("139"));
    // Its record leaves 20 s after the end.
    clock->advance(19s);
    EXPECT_TRUE(monitor->connections().record(QStringLiteral("0")));
    clock->advance(1s);
    EXPECT_FALSE(monitor->connections().record(QStringLiteral("0")));
}

TEST_F(FritzMonitorTest, TenthFailureInARowIsShownOnceWithWaysOut)
{
    ASSERT_TRUE(callMonitor->setRefusing(true).ok());
    monitor->startMonitoring();
    // One failure per round, with the counter going from 1 to 11. Nothing is shown up to the
    // ninth, the tenth shows the error, and the eleventh shows that it is not shown again.
    for (int errors = 1; errors <= 11; ++errors) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->errorCounter() == errors; }, 5000)) << errors;
        // Handles what is still queued after the counter went up, so that a delayed error is not
        // missed.
        QCoreApplication::processEvents();
        EXPECT_EQ(delegate.presented.size(), errors < 10 ? 0 : 1) << errors;
        retryNow();
    }
    ASSERT_EQ(delegate.presented.size(), 1);
    const QVXError shown = delegate.presented.first();
    EXPECT_TRUE(shown.is(QVXFritzMonitorErrorDomain, QVXFritzMonitorConnectionFailedError));
    EXPECT_EQ(shown.localizedDescription(), Localized::string(QStringLiteral("MonitorFailureDescription")));
    // The order of the buttons is part of the contract: the recovery choices passed to
    // attemptRecoveryFromError stand for positions in this list.
    EXPECT_EQ(shown.userInfoValue(QVXErrorLocalizedRecoveryOptionsKey).toStringList(),
              (QStringList{QStringLiteral("Monitor neu starten"), QStringLiteral("Monitor ausschalten"),
                           QStringLiteral("Ignorieren")}));
    EXPECT_FALSE(shown.userInfoValue(QVXErrorLocalizedRecoverySuggestionKey).toString().isEmpty());
    const QVXError underlying = shown.userInfoValue(QVXErrorUnderlyingErrorKey).value<QVXError>();
    // The user sees the monitor's own error; the refusal by the system stays available inside it.
    EXPECT_TRUE(underlying.is(QVXPOSIXErrorDomain, ECONNREFUSED));

    // The user's choice.
    EXPECT_TRUE(monitor->attemptRecoveryFromError(shown, QVXFritzMonitorRecoveryRestartMonitor));
    // Restarting goes through the delegate, which is asked once to switch the box's call monitor
    // on.
    EXPECT_EQ(delegate.capiRequests, 1);
    // Ignoring counts as handled but leaves the settings alone, whereas switching off marks the
    // monitor as errored and disables it.
    EXPECT_TRUE(monitor->attemptRecoveryFromError(shown, QVXFritzMonitorRecoveryIgnore));
    EXPECT_FALSE(UserDefaults::standard()->boolValue(QVXCallMonitorErrored));
    EXPECT_TRUE(monitor->attemptRecoveryFromError(shown, QVXFritzMonitorRecoverySwitchOffMonitor));
    EXPECT_TRUE(UserDefaults::standard()->boolValue(QVXCallMonitorErrored));
    EXPECT_FALSE(UserDefaults::standard()->value(QVXEnableCallMonitor).toBool());
    // There are three choices, counted from 0, so 3 is past the end and is refused.
    EXPECT_FALSE(monitor->attemptRecoveryFromError(shown, 3));
    // The choice is valid, but the error is not from the monitor's own domain, so it is not the
    // monitor's to recover from.
    EXPECT_FALSE(monitor->attemptRecoveryFromError(underlying, QVXFritzMonitorRecoveryIgnore));
}

TEST_F(FritzMonitorTest, ErrorsOtherThanTheNetworkAreShownAsTheyAre)
{
    Log::Capture log;
    // EACCES is not one of the network codes tried below, so no monitor error is put around it.
    // Calling presentError directly also skips the wait for ten failures.
    const QVXError other = posixError(EACCES, QStringLiteral("connect"));
    monitor->presentError(other);
    ASSERT_EQ(delegate.presented.size(), 1);
    EXPECT_TRUE(delegate.presented.first().is(QVXPOSIXErrorDomain, EACCES));
    EXPECT_TRUE(log.contains(QStringLiteral("error handed to app unchanged")));
    // Each of these codes means that the box cannot be reached or the connection broke, and each
    // is turned into the monitor's own error.
    for (const int code : {ENETDOWN, ENETUNREACH, ECONNRESET, ECONNABORTED, ETIMEDOUT, EHOSTDOWN, EHOSTUNREACH}) {
        monitor->presentError(posixError(code, QStringLiteral("read")));
        EXPECT_EQ(delegate.presented.last().domain(), QVXFritzMonitorErrorDomain) << code;
    }
}

TEST_F(FritzMonitorTest, ReportsReachNotificationsAndCallScripts)
{
    auto scripts = std::make_shared<RecordingScripts>();
    monitor->setCallScripts(scripts);
    // Declared before the subscription whose callback writes to it, so it is still there when the
    // subscription ends.
    QList<Notification> local;
    const Subscription observing = NotificationCenter::defaultCenter().addObserver(
        QVXFritzMonitorConnectionStateChangedNotification, monitor.get(),
        [&](const Notification &notification) { local.append(notification); });
    startAndConnect();
    callMonitor->sendLine("23.06.10 14:03:17;RING;0;0301234567;987654;SIP0;");
    ASSERT_TRUE(waitForReports(1));
    settleLookups();
    ASSERT_TRUE(waitForReports(2));
    // No further wait is needed: delegate, notification and scripts get a report in the same step.
    // Posting one of them later would break this check and the one on the scripts.
    ASSERT_EQ(local.size(), 2);
    EXPECT_EQ(local.at(1).sender, monitor.get());
    EXPECT_EQ(local.at(1).userInfo, delegate.reports.at(1));
    // Inside the process the picture goes along; the copy for other processes leaves it out, as
    // the next test shows.
    EXPECT_TRUE(local.at(1).userInfo.contains(QVXPhoneNumberLookupImageDataKey));
    ASSERT_EQ(scripts->reports.size(), 2);
    EXPECT_EQ(scripts->reports.at(1), delegate.reports.at(1));
}

TEST_F(FritzMonitorTest, DistributedCopyLeavesOutPicturesAndPeople)
{
    TestDesktopSession::start(TestDesktopSession::Keyring::None);
    QList<DistributedNotification> heard;
    const Subscription observing = DistributedNotificationCenter::defaultCenter().addObserver(
        QVXFritzMonitorConnectionStateChangedNotification, QString(),
        [&](const DistributedNotification &notification) { heard.append(notification); });
    startAndConnect();
    callMonitor->sendLine("23.06.10 14:03:17;RING;0;0301234567;987654;SIP0;");
    ASSERT_TRUE(waitForReports(1));
    settleLookups();
    ASSERT_TRUE(waitForReports(2));
    // Unlike the local notification this copy travels outside the process and comes back through
    // the event loop, so it needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2; }, 5000));
    const QVariantMap repeat = heard.at(1).userInfo;
    EXPECT_TRUE(heard.at(1).object.isEmpty());
    EXPECT_TRUE(repeat.value(QVXFritzMonitorIsDuplicateMessageKey).toBool());
    EXPECT_EQ(repeat.value(QVXFritzMonitorRemoteInfoKey), delegate.reports.at(1).value(QVXFritzMonitorRemoteInfoKey));
    EXPECT_FALSE(repeat.contains(QVXPhoneNumberLookupImageDataKey));
    EXPECT_FALSE(repeat.contains(QVXPhoneNumberLookupAddressBookMatchesArrayKey));
    // The record ids remain, so a receiver can still tell which people were found without getting
    // their data.
    EXPECT_TRUE(repeat.contains(QVXPhoneNumberLookupABRecordUUIDArrayKey));
}

TEST_F(FritzMonitorTest, StoppedMonitorReportsNothing)
{
    startAndConnect();
    callMonitor->sendLine("23.06.10 14:03:17;RING;0;0301234567;987654;SIP0;");
    ASSERT_TRUE(waitForReports(1));
    monitor->stopMonitoring(); // before the lookup's result is in
    EXPECT_EQ(monitor->monitorStatus(), QVXFritzMonitorStatusNotOpen);
    ASSERT_TRUE(callMonitor->waitForConnections(0));
    // The abandoned lookup is allowed to finish, and its result must not turn into a report any
    // more.
    settleLookups();
    callMonitor->sendLine("23.06.10 14:05:40;DISCONNECT;0;139;");
    // An hour is longer than the 1800 s to the next renewal and than the longest pause of 60 s.
    // Any timer left running would have fired and raised the accepted count above 1.
    clock->advance(3600s);
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.reports.size(), 1);
    EXPECT_EQ(callMonitor->acceptedCount(), 1);
}

TEST_F(FritzMonitorTest, ResetTimerWakeAndForgottenCalls)
{
    startAndConnect();
    callMonitor->sendLine("23.06.10 14:03:17;RING;4;0301234567;987654;SIP0;");
    ASSERT_TRUE(waitForReports(1));
    // Every 1800 s a fresh connection replaces the open one.
    clock->advance(1800s);
    // waitForAccepted counts connections since the start, while waitUntilOpen asks for one that is
    // open now. Together they show that the new connection replaced the old one and did not join
    // it.
    ASSERT_TRUE(callMonitor->waitForAccepted(2));
    ASSERT_TRUE(waitUntilOpen());
    // Waking moves the next renewal to 15 s later.
    NotificationCenter::defaultCenter().post(QVXWorkspaceDidWakeNotification);
    clock->advance(14s);
    // Real time for a connection made too early to reach the box, before the count is checked.
    QTest::qWait(20);
    EXPECT_EQ(callMonitor->acceptedCount(), 2);
    clock->advance(1s);
    ASSERT_TRUE(callMonitor->waitForAccepted(3));
    ASSERT_TRUE(waitUntilOpen());
    // A call whose end never came is forgotten after a day.
    EXPECT_TRUE(monitor->connections().record(QStringLiteral("4")));
    // The record has outlived two renewals, 1815 s after the ring, so replacing the connection
    // does not drop calls. No DISCONNECT for call 4 is sent, which leaves its age as the reason
    // for it to go.
    clock->advance(24h);
    EXPECT_FALSE(monitor->connections().record(QStringLiteral("4")));
}

TEST_F(FritzMonitorTest, MadeWithoutHostOrNumbering)
{
    // Numbering is required: without it there is no monitor, even with a valid address.
    EXPECT_FALSE(QVXFritzMonitor::fritzMonitorWithHost(box->address().toString(), nullptr));
    // Without a host the box's standard name is taken.
    std::unique_ptr<QVXFritzMonitor> byName = QVXFritzMonitor::fritzMonitorWithTelephoneNumbering(numbering);
    ASSERT_TRUE(byName);
    RecordingDelegate named;
    byName->setDelegate(&named);
    EXPECT_EQ(byName->monitorStatus(), QVXFritzMonitorStatusNotOpen);
    byName->startMonitoring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return byName->monitorStatus() == QVXFritzMonitorStatusOpen; }, 5000));
    // The fixture's own monitor is not started in this test, so the one connection belongs to
    // byName.
    ASSERT_TRUE(callMonitor->waitForConnections(1));
    callMonitor->sendLine("d;RING;0;;987654;POTS;");
    ASSERT_TRUE(QTest::qWaitFor([&] { return named.reports.size() == 1; }, 5000));
    const QStringList host = named.reports.first().value(QVXFritzMonitorHostAddressesKey).toStringList();
    // A report lists the host by the name it was reached under and by the address behind it, so
    // both are looked for and nothing else is allowed.
    EXPECT_TRUE(host.contains(NetworkTargets::standardBoxHostName()));
    EXPECT_TRUE(host.contains(box->address().toString()));
    EXPECT_EQ(host.size(), 2);
}
