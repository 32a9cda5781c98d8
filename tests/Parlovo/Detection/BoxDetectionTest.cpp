// Box detection and switching on against simulated boxes: the host found or
// taken, the call monitor started, the remote-CAPI probe's answer, and the
// problem text of every way a box can fail to be usable.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxApplicationTypeAnalysis.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeAnalysis.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxCapiProbe.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordStore.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/Detection/QVXBoxDetection.h"
#include "Parlovo/Detection/QVXBoxDetectionDelegate.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/fakebox/capi/CapiProbeResponder.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/web/ClickToDial.h"
#include "tests/fakebox/web/WebInterfaceService.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QMutex>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The three texts are the third field of results(), written out here so that a changed wording
// makes the tests fail.
const QString ipAddressNotValid = QStringLiteral("IP address not valid!");
const QString monitoringOff = QStringLiteral("IP address not valid or monitoring off!");
const QString faxNotEnabled = QStringLiteral("Fax support not enabled in box!");

// Real time and timers (the probe collects on them), but sleeps that are only
// recorded and take a moment, so a test sees each wait without waiting it out.
class RecordedSleepsClock final : public Clock
{
public:
    QDateTime now() const override { return m_system.now(); }
    std::unique_ptr<ClockTimer> createTimer(std::function<void()> callback) override
    {
        return m_system.createTimer(std::move(callback));
    }
    // The observer is copied under the lock but called after it is released. It may then use this
    // clock itself, for the mutex is not recursive and a second lock on the same thread would
    // hang.
    void sleepFor(std::chrono::milliseconds duration) override
    {
        std::function<void(std::chrono::milliseconds)> observer;
        {
            QMutexLocker lock(&m_mutex);
            m_sleeps.append(duration);
            observer = m_observer;
        }
        if (observer)
            observer(duration);
        // The short real pause gives other threads a turn. Forty waits of 3 s take about 0.8 s
        // instead of 120 s.
        QThread::msleep(20);
    }

    // A copy is returned, so a test can compare it while a run may still be adding sleeps.
    QList<std::chrono::milliseconds> sleeps() const
    {
        QMutexLocker lock(&m_mutex);
        return m_sleeps;
    }
    void clearSleeps()
    {
        QMutexLocker lock(&m_mutex);
        m_sleeps.clear();
    }
    // Runs on the sleeping thread at each sleep, before it ends.
    void setObserver(std::function<void(std::chrono::milliseconds)> observer)
    {
        QMutexLocker lock(&m_mutex);
        m_observer = std::move(observer);
    }

private:
    SystemClock m_system;
    mutable QMutex m_mutex;
    QList<std::chrono::milliseconds> m_sleeps;
    std::function<void(std::chrono::milliseconds)> m_observer;
};

// The application's side, kept as a test can see it.
class RecordingDelegate final : public QVXBoxDetectionDelegate
{
public:
    std::shared_ptr<QVXFritzBox> fritzBox() const override { return box; }

    // The run works on another thread, but the monitor must be made on the application's thread,
    // which the check confirms. The host is recorded after the start, so a filled list means that
    // the monitor exists.
    bool installMonitorForHost(const QString &host) override
    {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        monitor = QVXFritzMonitor::fritzMonitorWithHost(host, box->telephoneNumbering());
        monitor->startMonitoring();
        monitorHosts.append(host);
        return true;
    }
    void dropMonitor() override
    {
        monitor.reset();
        ++drops;
    }
    // A forced status wins over the real monitor, which lets a test keep a run waiting however
    // quickly the simulated box answers. Without a monitor the status is -1.
    int monitorStatus() const override
    {
        if (forcedStatus)
            return *forcedStatus;
        return monitor ? monitor->monitorStatus() : -1;
    }
    // The returned text becomes the box's problem. The null string it starts as means that the
    // queue was set up.
    QString enablePrinterQueueForBox(const QVariantMap &answer) override
    {
        QMutexLocker lock(&mutex);
        queues.append(answer);
        return queueProblem;
    }
    void beep() override { ++beeps; }

    // Copied under the same lock that the recording takes, since a run may append meanwhile.
    QVariantList printerQueues() const
    {
        QMutexLocker lock(&mutex);
        return queues;
    }

    std::shared_ptr<QVXFritzBox> box;
    std::unique_ptr<QVXFritzMonitor> monitor;
    QStringList monitorHosts;
    // Empty means that the real monitor is asked.
    std::optional<int> forcedStatus;
    int drops = 0;
    int beeps = 0;
    mutable QMutex mutex;
    QVariantList queues;
    QString queueProblem;
};

// Each test gets a network of simulated boxes, a clock that shortens sleeps, a password store in
// memory and a delegate that records. The usual order is addBox(), then setHost(), then
// detection() if the probe or a subscription needs it early, and finally detectOnce().
class BoxDetectionTest : public ::testing::Test
{
protected:
    // Both go in before a box model or a detection is made, so that these use the replacements
    // from the beginning.
    void SetUp() override
    {
        Clock::install(m_clock);
        QVXFritzBoxPasswordStore::install(m_passwords);
    }

    // The detection is stopped and destroyed first, because its run uses the delegate, the clock
    // and the network. The monitor, the model and the replacements can go only when no run is left
    // to ask for them.
    void TearDown() override
    {
        if (m_detection)
            m_detection->stop();
        m_detection.reset();
        m_delegate.monitor.reset();
        m_delegate.box.reset();
        QVXFritzBoxPasswordStore::install(nullptr);
        Clock::install(nullptr);
        NetworkTargets::reset();
        NetworkTargets::setLoopbackOnly(true);
    }

    // Gives null when the box cannot be set up, which the tests catch with an ASSERT. Sets up the
    // delegate's model as well, so it has to be called before that model is used.
    FakeBox *addBox(const QString &fixture)
    {
        const Result<FakeBox *> added = m_network.addFixtureBox(fixture);
        EXPECT_TRUE(added.ok()) << (added.ok() ? "" : qPrintable(added.error().localizedDescription()));
        if (!added.ok())
            return nullptr;
        m_network.applyToNetworkTargets();
        // After the network's ports are known: the model takes its port when made.
        m_delegate.box = QVXFritzBox::create();
        m_delegate.box->invalidate();
        return *added;
    }

    // The detection is made at the first call and kept, and options given later have no effect. A
    // test with a probe of its own must therefore pass it before detectOnce().
    QVXBoxDetection &detection(QVXBoxDetection::Options options = {})
    {
        if (!m_detection) {
            if (!options.probe) {
                options.probe = [this](const QString &host, const std::atomic<bool> &stop) {
                    ++m_probes;
                    return realProbe(host, stop);
                };
            }
            m_detection = std::make_unique<QVXBoxDetection>(m_delegate, std::move(options));
        }
        return *m_detection;
    }

    static Result<QVariantList> realProbe(const QString &host, const std::atomic<bool> &stop)
    {
        const std::unique_ptr<QVXFritzBoxTypeAnalysis> analysis = makeApplicationTypeAnalysis({200ms, 1});
        // The stop flag is passed on, so that a stop reaches the probe while it is collecting
        // answers.
        return QVXFritzBoxCapiProbe::detectBoxCAPIWithHostName(host, *analysis, &stop);
    }

    void setHost(const QString &host) { UserDefaults::standard()->setValue(QVXFritzHostNameKey, host); }
    QString host() const { return UserDefaults::standard()->stringValue(QVXFritzHostNameKey); }

    // One run, started and waited for.
    void detectOnce()
    {
        // The call only starts the run. The wait that follows turns the event loop, which the run
        // needs for the work it hands to the main thread.
        detection().detectBox();
        waitUntilIdle();
    }

    // A failed ASSERT in here ends this helper and not the test, so the checks after it still run
    // and report what they find.
    void waitUntilIdle() { ASSERT_TRUE(QTest::qWaitFor([&] { return detection().isIdle(); }, 60000)); }

    // The results as one line, for readable failures: capi|type|problem, "-" for null.
    QString results() const
    {
        // Null and empty are told apart on purpose. A finished run without a fax leaves the type
        // empty, as in "NO||text", while "YES|-|-" means that no run has stored a result yet.
        const auto shown = [](const QString &text) { return text.isNull() ? QStringLiteral("-") : text; };
        // The texts are filled in by one call, so a percent sign inside one of them cannot be
        // taken for a later placeholder.
        return QStringLiteral("%1|%2|%3")
            .arg(m_detection->capiSupportDetected() ? QStringLiteral("YES") : QStringLiteral("NO"),
                 shown(m_detection->boxTypeString()), shown(m_detection->boxProblemString()));
    }

    // A loopback address of this test's network that no box has.
    QHostAddress unusedAddress() const { return QHostAddress(m_network.networkAddress().toIPv4Address() + 200); }

    TemporaryEnvironment m_environment;
    std::shared_ptr<RecordedSleepsClock> m_clock = std::make_shared<RecordedSleepsClock>();
    std::shared_ptr<MemoryPasswordStore> m_passwords = std::make_shared<MemoryPasswordStore>();
    FakeBoxNetwork m_network;
    RecordingDelegate m_delegate;
    // Declared after the delegate, to which it holds a reference, so it would be destroyed before
    // it in any case.
    std::unique_ptr<QVXBoxDetection> m_detection;
    // Atomic, because the probe counts on the run's thread and the test reads on its own.
    std::atomic<int> m_probes{0};
};

TEST_F(BoxDetectionTest, ABoxAnsweringTheProbeOffersFaxAndKeepsTheConfiguredHost)
{
    FakeBox *box = addBox(QStringLiteral("tr064"));
    ASSERT_TRUE(box);
    // The name leads to the simulated box, so the configured host and the address that answers are
    // different texts for the same box.
    NetworkTargets::addHost(QStringLiteral("my-box.test"), box->address());
    setHost(QStringLiteral("my-box.test"));
    // The model starts with the address, so finding the configured name in it later shows that the
    // run put it there.
    m_delegate.box->setBoxHTTPHostName(box->address().toString());

    detectOnce();

    EXPECT_TRUE(m_detection->capiSupportDetected());
    EXPECT_FALSE(m_detection->boxTypeString().isEmpty());
    EXPECT_TRUE(m_detection->boxProblemString().isNull());
    EXPECT_EQ(m_delegate.monitorHosts, QStringList{QStringLiteral("my-box.test")});
    // Not the answer's reverse name ("fritz.box"): the firmware notification names the configured host.
    EXPECT_EQ(m_delegate.box->boxHTTPHostName(), QStringLiteral("my-box.test"));
    EXPECT_EQ(host(), QStringLiteral("my-box.test"));
    // This is an ASSERT because the next line takes the first element.
    ASSERT_EQ(m_delegate.printerQueues().size(), 1);
    EXPECT_EQ(m_delegate.printerQueues().first().toMap().value(QVXFritzBoxHostAddressKey).toString(),
              box->address().toString());
}

TEST_F(BoxDetectionTest, WhenTheFaxQueueCannotBeSetUpThatIsTheProblem)
{
    FakeBox *box = addBox(QStringLiteral("tr064"));
    ASSERT_TRUE(box);
    setHost(box->address().toString());
    m_delegate.queueProblem = QStringLiteral("Only a printer administrator (group lpadmin) can set up the fax printer.");

    detectOnce();

    // Support is still detected and the type known. The queue's text fills the problem field
    // without turning the answer to NO.
    EXPECT_EQ(results(), QStringLiteral("YES|%1|%2").arg(m_detection->boxTypeString(), m_delegate.queueProblem));
    EXPECT_FALSE(m_detection->boxTypeString().isEmpty());
}

TEST_F(BoxDetectionTest, WhatTheBoxAnswersDecidesTheProblem)
{
    FakeBox *box = addBox(QStringLiteral("calls"));
    ASSERT_TRUE(box);
    // With the probe silent no case can report fax support, so the problem text has to come from
    // the monitor or the web interface.
    box->service<CapiProbeResponder>()->setAnswering(false);
    struct Case
    {
        const char *what;
        QString host;
        bool monitorErrored;
        QString expected;
    };
    // With a working monitor its state decides: up means that only the fax is missing, and not up
    // gives the text about monitoring. Once the monitor is marked as failed none is installed, and
    // an answer from the web interface decides whether the address counts as valid.
    const QList<Case> cases{
        {"probe off, monitor up", box->address().toString(), false, QStringLiteral("NO||") + faxNotEnabled},
        {"unused loopback address", unusedAddress().toString(), false, QStringLiteral("NO||") + monitoringOff},
        {"monitor marked failed, the box answers its web interface", box->address().toString(), true,
         QStringLiteral("NO||") + faxNotEnabled},
        {"monitor marked failed, nothing there", unusedAddress().toString(), true, QStringLiteral("NO||") + ipAddressNotValid},
    };
    // The same detection runs all four cases, so each run also has to replace the results of the
    // one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setHost(c.host);
        // Written in each round, false included, so that the mark of an earlier case does not
        // linger.
        UserDefaults::standard()->setValue(QVXCallMonitorErrored, c.monitorErrored);
        m_delegate.monitorHosts.clear();
        detectOnce();
        EXPECT_EQ(results(), c.expected);
        EXPECT_EQ(m_delegate.monitorHosts.size(), c.monitorErrored ? 0 : 1);
    }
}

TEST_F(BoxDetectionTest, AHostThatDoesNotResolveIsNotValidWithoutMonitorOrProbe)
{
    ASSERT_TRUE(addBox(QStringLiteral("calls")));
    setHost(QStringLiteral("nowhere.test"));
    detectOnce();
    EXPECT_EQ(results(), QStringLiteral("NO||") + ipAddressNotValid);
    EXPECT_TRUE(m_delegate.monitorHosts.isEmpty());
    // A monitor that might still belong to an earlier host is dropped, even though none was ever
    // installed here.
    EXPECT_EQ(m_delegate.drops, 1);
    EXPECT_EQ(m_probes, 0);
    // No search for a box either: a configured host other than the standard name stays.
    EXPECT_EQ(host(), QStringLiteral("nowhere.test"));
}

TEST_F(BoxDetectionTest, WithoutAHostTheStandardNameIsStoredAndTheNextRunDecides)
{
    ASSERT_TRUE(addBox(QStringLiteral("tr064")));
    setHost(QString());
    // Plays the part of the application, which detects again when the host changes. The
    // subscription lives until the end of the test, so it covers the run that stores the name.
    Subscription again = UserDefaults::standard()->observe(QVXFritzHostNameKey, [this](const QVariant &) {
        m_detection->detectBox();
    });
    // The observer uses m_detection directly, so the object has to exist before the first run
    // changes the host.
    detection();
    detectOnce();
    // The detection may be idle between the two runs. A recorded monitor host shows that the
    // second one has got going, since the first installs none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_delegate.monitorHosts.isEmpty() && detection().isIdle(); }, 60000));
    EXPECT_EQ(host(), NetworkTargets::standardBoxHostName());
    EXPECT_EQ(m_delegate.monitorHosts, QStringList{NetworkTargets::standardBoxHostName()});
    EXPECT_TRUE(m_detection->capiSupportDetected());
    EXPECT_TRUE(m_detection->boxProblemString().isNull());
}

TEST_F(BoxDetectionTest, ABoxOnlyAtTheFactoryAddressIsStoredByItsName)
{
    FakeBox *box = addBox(QStringLiteral("calls"));
    ASSERT_TRUE(box);
    // The standard name leads nowhere; the factory address answers and has a name.
    NetworkTargets::clearHosts();
    // With the other names cleared, this is the one name that the factory address can be turned
    // back into.
    NetworkTargets::addHost(QStringLiteral("factory-box.test"), box->address());
    NetworkTargets::setFactoryAddress(box->address());
    setHost(QString());
    // Nobody observes the host here, so there is just this one run. It stores the name and leaves
    // the monitor to the run that would follow.
    detectOnce();
    EXPECT_EQ(host(), QStringLiteral("factory-box.test"));
    EXPECT_TRUE(m_delegate.monitorHosts.isEmpty());
}

TEST_F(BoxDetectionTest, NoBoxAtTheFactoryAddressIsNoFaxSupport)
{
    ASSERT_TRUE(addBox(QStringLiteral("calls")));
    NetworkTargets::clearHosts();
    // Refused under the loopback-only rule: the echo cannot go out.
    NetworkTargets::setFactoryAddress(QHostAddress(QStringLiteral("192.0.2.1")));
    setHost(QString());
    detectOnce();
    EXPECT_EQ(results(), QStringLiteral("NO||") + ipAddressNotValid);
    // The failed search must not store a host, or the next run would take it for one the user has
    // configured.
    EXPECT_EQ(host(), QString());
}

TEST_F(BoxDetectionTest, TheMonitorWaitEndsWhenTheHostChanges)
{
    FakeBox *box = addBox(QStringLiteral("calls"));
    ASSERT_TRUE(box);
    box->service<CapiProbeResponder>()->setAnswering(false);
    setHost(box->address().toString());
    // A status of opening keeps the run in its wait for the monitor, even though the real one may
    // connect at once.
    m_delegate.forcedStatus = QVXFritzMonitorStatusOpening;
    // The host changes during the first sleep. The run notices this afterwards, so exactly one
    // wait of 3 s is recorded and not forty.
    m_clock->setObserver([this](std::chrono::milliseconds) { setHost(QStringLiteral("other-box.test")); });
    detectOnce();
    EXPECT_EQ(m_clock->sleeps(), (QList<std::chrono::milliseconds>{3s}));
    // A run for a host that is no longer configured stores nothing, so the values from before the
    // first run remain.
    EXPECT_EQ(results(), QStringLiteral("YES|-|-"));
}

TEST_F(BoxDetectionTest, AMonitorThatNeverOpensIsWaitedForFortyTimes)
{
    FakeBox *box = addBox(QStringLiteral("calls"));
    ASSERT_TRUE(box);
    box->service<CapiProbeResponder>()->setAnswering(false);
    setHost(box->address().toString());
    m_delegate.forcedStatus = QVXFritzMonitorStatusNotOpen;
    detectOnce();
    // The parentheses make a list of forty equal entries, 120 s of waiting in all. After that the
    // run gives up and reports the monitor.
    EXPECT_EQ(m_clock->sleeps(), QList<std::chrono::milliseconds>(40, 3s));
    EXPECT_EQ(results(), QStringLiteral("NO||") + monitoringOff);
}

TEST_F(BoxDetectionTest, OnlyAnswersFromTheHostsAddressesCount)
{
    FakeBox *box = addBox(QStringLiteral("calls"));
    ASSERT_TRUE(box);
    setHost(box->address().toString());
    const QString stranger = unusedAddress().toString();
    // As after the probe's fall-back to broadcasts: another box answered.
    detection({[stranger](const QString &, const std::atomic<bool> &) {
        // The answer looks like that of a real box but carries an address which the configured
        // host does not have.
        QVariantMap answer{{QVXFritzBoxHostAddressKey, stranger}, {QVXFritzBoxTypeKey, QStringLiteral("FRITZ!Box 7590")}};
        return Result<QVariantList>(QVariantList{answer});
    }});
    Log::Capture log;
    detectOnce();
    // The answer is thrown away, so the result is the same as if the probe had found nothing. The
    // monitor is up, and therefore only the fax is reported as missing.
    EXPECT_EQ(results(), QStringLiteral("NO||") + faxNotEnabled);
    EXPECT_TRUE(m_delegate.printerQueues().isEmpty());
    // The ignored address is logged, so that the log explains why a box that answered was not
    // taken.
    EXPECT_TRUE(log.contains(stranger));
}

TEST_F(BoxDetectionTest, AProbeThatCannotRunKeepsThePreviousResults)
{
    FakeBox *box = addBox(QStringLiteral("tr064"));
    ASSERT_TRUE(box);
    setHost(box->address().toString());
    detection({[](const QString &host, const std::atomic<bool> &stop) { return realProbe(host, stop); }});
    detectOnce();
    ASSERT_TRUE(m_detection->capiSupportDetected());
    // Kept as the line that the second run must leave unchanged.
    const QString found = results();

    // Another probe (the fax backend's device listing) holds the port.
    QUdpSocket other;
    // Bound without sharing, so the probe cannot get the same port as long as this socket lives.
    ASSERT_TRUE(other.bind(QHostAddress::AnyIPv4, NetworkTargets::port(NetworkTargets::Port::CapiProbeLocal),
                           QAbstractSocket::DontShareAddress));
    Log::Capture log;
    // The first run may have slept as well, and its waits must not count among the retries.
    m_clock->clearSleeps();
    detectOnce();
    EXPECT_EQ(results(), found);
    // The probe is tried again after waits of 2 s, three of them, before the run gives up.
    EXPECT_EQ(m_clock->sleeps(), QList<std::chrono::milliseconds>(3, 2s));
    EXPECT_TRUE(log.contains(QStringLiteral("results of the run before stay")));
}

TEST_F(BoxDetectionTest, SwitchingOnWithoutAPasswordBeepsAndDetectsLater)
{
    FakeBox *box = addBox(QStringLiteral("tr064"));
    ASSERT_TRUE(box);
    setHost(box->address().toString());
    m_delegate.box->setBoxHTTPHostName(box->address().toString());
    detection().enableCapiSupport();
    // The detection may still be idle right after the call, because the run comes later. Waiting
    // for a monitor host as well keeps the test from ending before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_delegate.monitorHosts.isEmpty() && detection().isIdle(); }, 60000));
    EXPECT_EQ(m_delegate.beeps, 1);
    // Without a password nothing may be dialled, and the beep takes the place of the attempt.
    EXPECT_TRUE(box->service<WebInterfaceService>()->clickToDial()->events().isEmpty());
    // The single sleep is the 1.5 s pause before detecting. No wait for the monitor or retry of
    // the probe is added.
    EXPECT_EQ(m_clock->sleeps(), QList<std::chrono::milliseconds>{1500ms});
}

TEST_F(BoxDetectionTest, SwitchingOnDialsTheServiceCodesAndFindsTheServicesOn)
{
    FakeBox *box = addBox(QStringLiteral("switched-off"));
    ASSERT_TRUE(box);
    setHost(box->address().toString());
    m_delegate.box->setBoxHTTPHostName(box->address().toString());
    // Dialling goes through the box's web interface, which needs the password. This is what
    // separates this test from the one before.
    ASSERT_TRUE(m_delegate.box->setBoxPassword(QStringLiteral("tr064-geheim")).ok());
    detection({[](const QString &host, const std::atomic<bool> &stop) { return realProbe(host, stop); }});

    detection().enableCapiSupport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_delegate.monitorHosts.isEmpty() && detection().isIdle(); }, 60000));

    QStringList dialled;
    for (const ClickToDialEvent &event : box->service<WebInterfaceService>()->clickToDial()->events()) {
        // Other kinds of events are passed over, so the list holds the dialled codes in the order
        // the box received them.
        if (event.kind == ClickToDialEvent::Kind::Dial) {
            EXPECT_EQ(event.port, QStringLiteral("1"));
            // A code the box refused would appear in the list too, so its having been carried out
            // is checked separately.
            EXPECT_TRUE(event.carriedOut()) << qPrintable(event.refusal);
            dialled.append(event.number);
        }
    }
    EXPECT_EQ(dialled, (QStringList{QStringLiteral("#96*4*"), QStringLiteral("#96*5*"), QStringLiteral("#96*2*"),
                                    QStringLiteral("#96*3*")}));
    EXPECT_EQ(m_delegate.beeps, 0);
    // Only the first field is compared, since the type text depends on the simulated box.
    EXPECT_EQ(results().left(4), QStringLiteral("YES|"));
    // The service itself confirms the connection, so the monitor was switched on in the box and
    // not merely created here.
    EXPECT_TRUE(box->service<CallMonitorService>()->waitForConnections(1));
}

TEST_F(BoxDetectionTest, StoppingEndsAWaitingRunAndRefusesNewOnes)
{
    // The real clock is needed, because the recorded one ends a sleep after 20 ms and the run
    // would not still be waiting when it is stopped.
    Clock::install(nullptr);
    FakeBox *box = addBox(QStringLiteral("calls"));
    ASSERT_TRUE(box);
    box->service<CapiProbeResponder>()->setAnswering(false);
    setHost(box->address().toString());
    m_delegate.forcedStatus = QVXFritzMonitorStatusOpening;
    detection().detectBox();
    // The monitor shows that the run is under way, so the stop below meets a run at work and not
    // one about to start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_delegate.monitor != nullptr; }, 10000));
    QTest::qWait(2000); // into the first 3 s wait, after the probe's 1.5 s
    m_detection->stop();
    // Checked without turning the event loop, so stop() itself must have brought the run to its
    // end.
    EXPECT_TRUE(m_detection->isIdle());
    EXPECT_EQ(results(), QStringLiteral("YES|-|-"));
    m_detection->detectBox();
    // After a stop a new request starts nothing, so the detection is idle at once without any
    // waiting.
    EXPECT_TRUE(m_detection->isIdle());
}

} // namespace
