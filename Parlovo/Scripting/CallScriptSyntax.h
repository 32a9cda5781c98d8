#pragma once

#include <QString>

class QJSEngine;

// Whether a call script's text is a script the runner can load, found without
// running any of it. The text is handed as a string to the engine's Function
// constructor, which only compiles it, and compiled once more as a script file
// of a throw-away QML engine that is never instantiated, which gives the line
// of a fault. A file is never pasted into other source.
namespace CallScriptSyntax {

struct Check
{
    bool ok = true;
    // The first fault as the compiler words it; empty when it says nothing more.
    QString message;
    // Its line, counted from 1; 0 when not known.
    int line = 0;
};

Check check(const QString &text);
// The same with the Function constructor of a given engine (tests look at its globals).
Check check(QJSEngine &engine, const QString &text);

} // namespace CallScriptSyntax
