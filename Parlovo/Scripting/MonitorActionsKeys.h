#pragma once

#include <QString>

// The setting of the user's call scripts: script path → entry with the keys below.
inline const QString QVXMonitorActionsKey = QStringLiteral("QVXMonitorActions");

// Keys of an entry.
inline const QString QVXMonitorActionEnabledKey = QStringLiteral("isEnabled");           // run this script
inline const QString QVXMonitorActionIgnoreInboundKey = QStringLiteral("ignoreInbound");   // skip incoming calls
inline const QString QVXMonitorActionIgnoreOutboundKey = QStringLiteral("ignoreOutbound"); // skip outgoing calls
// Own numbers: incoming calls to these skip the script.
inline const QString QVXMonitorActionMSNIgnored = QStringLiteral("msnsIgnored");
// Extensions: outgoing calls from these skip the script.
inline const QString QVXMonitorActionExtensionsIgnored = QStringLiteral("extensionsIgnored");
