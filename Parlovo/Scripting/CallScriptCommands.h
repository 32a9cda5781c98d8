#pragma once

#include <QString>

// The application's commands a call script may give: `application.dial` and
// `application.log`. The runner carries them out on the main thread, in the
// order the scripts gave them; the script does not wait for them.
class CallScriptCommands
{
public:
    virtual ~CallScriptCommands() = default;

    // Dials a number from outside the application (a number with "*" or "#"
    // is only shown, never dialled at once).
    virtual void dial(const QString &number) = 0;
    // Writes a script's message into the log.
    virtual void log(const QString &text) = 0;
};

// One command given by a script, on its way to the main thread.
struct CallScriptCommand
{
    enum class Kind { Dial, Log };

    Kind kind;
    QString text;
    QString scriptPath;
};
