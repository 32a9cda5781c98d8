#pragma once

#include "Platform/Result.h"

#include <QString>
#include <QVariantMap>

class QVXFritzBox;
class QVXFritzCallManager;

// The commands scripts give the application, whichever way they come in (D-Bus, call scripts).
namespace QVXScriptingCommands {

// Dials through the call manager's entry for numbers from outside: the panel shows
// the number and the box dials it, unless it holds "*" or "#" (the user dials
// those) or "(0)" (the user is asked first). Fails for a number the entry refuses.
VoidResult call(QVXFritzCallManager &manager, const QString &number);

// Logs "Message from AppleScript: <text>", the text on one line (control characters
// escaped) and cut after 1,000 characters.
void log(const QString &text);

// What scripts read of the box: "host", "boxType", "firmware", "serial" (texts,
// empty while unknown).
QVariantMap fritzBox(const QVXFritzBox &box);

} // namespace QVXScriptingCommands
