#pragma once

#include "Platform/Result.h"

#include <QString>
#include <QVariantMap>

class UserDefaults;

// The call script shipped with the suite: it mutes the sound while a call
// rings or is dialled. The user's copy of it is enabled by default.
namespace MonitorActionsDefaults {

inline const QString DefaultScriptName = QStringLiteral("MuteSystemVolume.js");
// The shipped script, as built into the program.
inline const QString ShippedScriptResource = QStringLiteral(":/MonitorActions/MuteSystemVolume.js");

// The user's copy of the shipped script.
QString defaultScriptUserPath();

// The registered default of QVXMonitorActions: the user's copy, enabled.
QVariantMap defaultMonitorActions();

// On the first run (QVXFirstRun YES, or no QVXMonitorActions stored yet)
// copies the shipped script into the user's script folder. A file already
// there is never overwritten, and once the copy is there a script the user
// deletes is never brought back.
VoidResult copyDefaultScriptOnFirstRun(UserDefaults &settings);

} // namespace MonitorActionsDefaults
