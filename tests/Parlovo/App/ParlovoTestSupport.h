/*
 * Runs the application's delegate inside the test process with its surroundings replaced. SetUp
 * installs a manual clock, an in-memory password store and recording desktop services for the
 * whole process, then points the network targets and the host name setting at the simulated box;
 * TearDown takes them away again. A test calls launch() once SetUp is done, sets m_probeAnswers
 * for the probe to return, and waits with helpers that keep the event loop turning. Derived
 * fixtures choose another box through fixture() or change options() before launching.
 */
#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Parlovo/App/QVXParlovo.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/Store/MainThreadWork.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/UserDefaults.h"
#include "tests/Library/TalvorenTools/FritzBox/FritzBoxTestSupport.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestDesktopSession.h"
#include "tests/support/WidgetTesting.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

// The application's delegate in the test process, against a simulated box, on
// the test's own session bus, settings and system folders, with a manual clock
// (nothing runs by itself: no analysis, no detection until asked) and a probe
// that only counts and answers as the test says.
class ParlovoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDesktopSession::start(TestDesktopSession::Keyring::None).sessionBus().isRunning());
        Clock::install(m_clock);
        QVXFritzBoxPasswordStore::install(m_passwords);
        DesktopServices::install(m_desktop);
        const Result<FakeBox *> added = m_network.addFixtureBox(fixture());
        ASSERT_TRUE(added.ok()) << qPrintable(added.error().localizedDescription());
        m_box = *added;
        ASSERT_TRUE(m_network.startNetworkServices().ok());
        m_network.applyToNetworkTargets();
        UserDefaults::standard()->setValue(QVXFritzHostNameKey, m_box->address().toString());
    }

    void TearDown() override
    {
        // The delegate goes first and queued events run next, while the test doubles are still
        // installed; both would otherwise meet the defaults.
        m_parlovo.reset();
        QCoreApplication::processEvents();
        MainThreadWork::resetQuitForTesting();
        DesktopServices::install(nullptr);
        QVXFritzBoxPasswordStore::install(nullptr);
        Clock::install(nullptr);
        NetworkTargets::reset();
        // Set after the reset, so that the reset cannot undo it.
        NetworkTargets::setLoopbackOnly(true);
    }

    virtual QString fixture() const { return QStringLiteral("calls"); }

    QVXParlovo::Options options()
    {
        QVXParlovo::Options options;
        // The lambda holds this, so a delegate made from these options must not outlive the
        // fixture.
        options.detection.probe = [this](const QString &, const std::atomic<bool> &) {
            ++m_probes;
            return Result<QVariantList>(m_probeAnswers);
        };
        return options;
    }

    // The delegate, made and launched.
    QVXParlovo &launch() { return launch(options()); }
    QVXParlovo &launch(QVXParlovo::Options options)
    {
        m_parlovo = std::make_unique<QVXParlovo>(std::move(options));
        m_parlovo->applicationDidFinishLaunching();
        return *m_parlovo;
    }

    // At least count probes, so extra ones do not fail the wait.
    bool waitForProbes(int count) { return QTest::qWaitFor([&] { return m_probes >= count; }, 20000); }
    bool waitUntilDetectionIdle()
    {
        return QTest::qWaitFor([&] { return m_parlovo->detection().isIdle(); }, 20000);
    }

    static UserDefaults &settings() { return *UserDefaults::standard(); }

    TemporaryEnvironment m_environment;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<MemoryPasswordStore> m_passwords = std::make_shared<MemoryPasswordStore>();
    std::shared_ptr<RecordingDesktopServices> m_desktop = std::make_shared<RecordingDesktopServices>();
    FakeBoxNetwork m_network;
    // Null until SetUp has added the box.
    FakeBox *m_box = nullptr;
    // Atomic, so that the probe may count on another thread while the test reads.
    std::atomic<int> m_probes{0};
    QVariantList m_probeAnswers;
    std::unique_ptr<QVXParlovo> m_parlovo;
};
