#pragma once

#include <QString>

// Settings of the call manager.
inline const QString FCMCLIRPrefixKey = QStringLiteral("FCMCLIRPrefix"); // dialled first to suppress the own number
inline const QString QVXCallWindowWasOpen = QStringLiteral("callWindowWasOpen");
inline const QString QVXCallManagerHotKey = QStringLiteral("QVXCallManagerHotKey");
inline const QString QVXCallsListRecentCount = QStringLiteral("QVXCallsListRecentCount");
inline const QString QVXShowOptionsBox = QStringLiteral("showOptionsBox");
// The chosen line as "<MSNTYPE>:<MSNID>", and the chosen port's "FONPORT".
inline const QString QVXCallManagerMSNUID = QStringLiteral("MSNUID");
inline const QString QVXCallManagerCallPortID = QStringLiteral("callPortID");
inline const QString QVXRemindCLIRProblemsSuppressed = QStringLiteral("remindCLIRProblemsSuppressed");

// The name the dial panel's hot key is registered under.
inline const QString QVXCallManagerHotKeyName = QStringLiteral("de.talvoren.parlovo.Call");
