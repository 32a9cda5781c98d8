// The commands of the call scripts go where those of the session bus go.
#include "Parlovo/Scripting/QVXCallScriptCommands.h"
#include "Platform/Log.h"
#include "tests/Parlovo/CallManager/CallManagerTestSupport.h"

namespace {

// The test itself is the target the commands work on, so they reach the same box and call manager
// that the helpers of the base class look at.
class ScriptingCommandsTest : public CallManagerTest, public QVXScriptingTarget
{
protected:
    std::shared_ptr<QVXFritzBox> fritzBox() const override { return m_model; }
    // Null until manager() has been called; the commands have to cope with that.
    QVXFritzCallManager *callManager() const override { return m_manager.get(); }
};

TEST_F(ScriptingCommandsTest, ACallScriptDialsThroughTheEntryForOutsideNumbers)
{
    QVXCallScriptCommands commands(*this);
    commands.dial(QStringLiteral("0897654321")); // no manager yet: nothing happens
    manager();
    // A number that is a code for the box is shown in the panel with a note and waits there; a
    // script cannot set it off by itself.
    commands.dial(QStringLiteral("*21*0301234#"));
    EXPECT_EQ(m_panel->shownNumber(), QStringLiteral("*21*0301234#"));
    EXPECT_FALSE(m_panel->shownNote.isEmpty());
    EXPECT_FALSE(manager().dialling());

    commands.dial(QStringLiteral("089 7654321"));
    EXPECT_TRUE(manager().dialling());
    ASSERT_TRUE(waitForClickToDial(1));
    // The blank is gone and a '#' closes the number, so "089 7654321" reaches the box as
    // "0897654321#".
    EXPECT_EQ(clickToDial().events().first().number, QStringLiteral("0897654321#"));

    Log::Capture log;
    // A line break inside a number gets the whole number refused; it is not cut out the way a
    // blank is.
    commands.dial(QStringLiteral("0301\n234"));
    EXPECT_TRUE(log.contains(QStringLiteral("a call script's number was refused")));
}

TEST_F(ScriptingCommandsTest, ACallScriptsMessageIsOneLogLine)
{
    QVXCallScriptCommands commands(*this);
    Log::Capture log;
    // The line break is written out as the characters \r\n, so what follows it cannot pass for a
    // log entry of its own.
    commands.log(QStringLiteral("ringing\r\nINFO <QVXParlovo> forged"));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first(),
              QStringLiteral("<QVXFritzLogCommand> Message from AppleScript: ringing\\r\\nINFO <QVXParlovo> forged"));
}

} // namespace
