#pragma once

#include <QString>

// What the helper tools and their callers agree on beyond the frame: the keys of
// a request and a reply, the kit's own refusals and the polkit actions that
// stand for the tools' rights.
//
// Request: a dictionary with "Command" (the command's name) and the command's
// own keys. Reply: "Result" (the procedure's status, or the kit's refusal),
// "Response" (a dictionary) and, on a refusal, "Error" (why, in English, for logs).
inline const QString QVXHelperToolCommandKey = QStringLiteral("Command");
inline const QString QVXHelperToolResultKey = QStringLiteral("Result");
inline const QString QVXHelperToolResponseKey = QStringLiteral("Response");
inline const QString QVXHelperToolErrorKey = QStringLiteral("Error");
// Both tools' version commands answer "Version" = 3.
inline const QString QVXHelperToolVersionKey = QStringLiteral("Version");
inline constexpr int QVXHelperToolVersion = 3;

// Refused by the kit before any procedure runs.
enum QVXHelperToolRefusal : int {
    QVXHelperToolRequestMalformed = -50,        // cut, too long, no dictionary, a field missing or of another type
    QVXHelperToolCommandUnknown = -51,
    QVXHelperToolRightRefused = -60005,         // polkit refused the right
    QVXHelperToolPromptDismissed = -60006,      // the caller's password prompt was dismissed
    QVXHelperToolAuthorityUnavailable = -60008, // no polkit to ask, or no live caller to ask for
};

// A procedure refused a request that names something outside what the tool may touch.
inline constexpr int QVXHelperToolConfined = 104;

namespace QVXHelperToolRights {

// The rights the tools' command tables name, and the polkit actions that decide them.
inline const QString AdministratorRight = QStringLiteral("system.privilege.admin");
inline const QString SupportFilesRight = QStringLiteral("de.talvoren.QVXSupportFiles");

// The polkit action of a right; empty for a right no action stands for.
QString polkitAction(const QString &right);

} // namespace QVXHelperToolRights
