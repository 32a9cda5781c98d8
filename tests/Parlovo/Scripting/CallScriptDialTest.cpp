// A call script's commands reach the call manager through the runner.
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Parlovo/Scripting/CallScriptRunner.h"
#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Parlovo/Scripting/QVXCallScriptCommands.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "tests/Parlovo/CallManager/CallManagerTestSupport.h"

#include <QFile>

namespace {

// The fixture is itself the scripting target, so the commands under test get the box and call
// manager that CallManagerTest holds.
class CallScriptDialTest : public CallManagerTest, public QVXScriptingTarget
{
protected:
    std::shared_ptr<QVXFritzBox> fritzBox() const override { return m_model; }
    QVXFritzCallManager *callManager() const override { return m_manager.get(); }

    // The settings entry is keyed by the script's full path. Without an entry that enables it, the
    // installed file would not be run.
    void installScript(const QByteArray &source)
    {
        const QString path = MonitorActionsFolders::userFolder() + QStringLiteral("/dial.js");
        ASSERT_TRUE(Paths::ensureFolder(MonitorActionsFolders::userFolder()).ok());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
        ASSERT_TRUE(defaults()
                        .setValue(QVXMonitorActionsKey,
                                  QVariantMap{{path, QVariantMap{{QVXMonitorActionEnabledKey, true}}}})
                        .ok());
    }

    // Three steps in a fixed order: hand the report over, wait for the worker, then process
    // events. Commands are queued to this thread, so without the last step a dial would not have
    // arrived when the test looks.
    void run(CallScriptRunner &runner, int type)
    {
        runner.runScriptsForConnection({{QVXFritzMonitorConnectionIDKey, QStringLiteral("0")},
                                        {QVXFritzMonitorConnectionTypeKey, type},
                                        {QVXFritzMonitorRemoteNumberKey, QStringLiteral("0301234567")}});
        ASSERT_TRUE(runner.waitUntilIdle(std::chrono::seconds(10)));
        QCoreApplication::processEvents();
    }
};

TEST_F(CallScriptDialTest, AScriptsNumberIsDialledOrOnlyShown)
{
    manager();
    // The ring report has connected 0 and takes the first branch; the failed call takes the
    // second. One script thus covers both a plain number and a service code.
    installScript("function fritzBoxConnection(from, given) {\n"
                  "    if (given.connected === 0) {\n"
                  "        application.dial('089 7654321');\n"
                  "        application.log('dialled for ' + from);\n"
                  "    } else {\n"
                  "        application.dial('*21*0301234#');\n"
                  "    }\n"
                  "}\n");
    CallScriptRunner runner;
    // The commands refer back to the fixture, which outlives this local runner.
    runner.setCommands(std::make_shared<QVXCallScriptCommands>(*this));
    Log::Capture log;

    run(runner, QVXFritzMonitorConnectionRingType);
    ASSERT_TRUE(waitForClickToDial(1));
    // The blank in '089 7654321' is gone and a # is added at the end.
    EXPECT_EQ(clickToDial().events().first().number, QStringLiteral("0897654321#"));
    EXPECT_TRUE(log.contains(QStringLiteral("Message from AppleScript: dialled for 0301234567")));

    // A service code is shown for the user to dial, never dialled.
    run(runner, QVXFritzMonitorConnectionIncomingFailedType);
    EXPECT_EQ(m_panel->shownNumber(), QStringLiteral("*21*0301234#"));
    // Leaves time for a wrong dial to show up; checked at once, the count could still be 1 with a
    // second dial on its way. The one event is from the first run.
    QTest::qWait(200);
    EXPECT_EQ(clickToDial().events().size(), 1);
}

} // namespace
