#pragma once

#include "Parlovo/Scripting/CallScriptCommands.h"
#include "Parlovo/Scripting/QVXScriptingTarget.h"

// The call scripts' application.dial and application.log, carried out as the
// scripting commands on the session bus are: the number through the call
// manager's entry for numbers from outside, the text on one line of the log.
class QVXCallScriptCommands final : public CallScriptCommands
{
public:
    // `target` must outlive the commands.
    explicit QVXCallScriptCommands(const QVXScriptingTarget &target) : m_target(target) {}

    void dial(const QString &number) override;
    void log(const QString &text) override;

private:
    const QVXScriptingTarget &m_target;
};
