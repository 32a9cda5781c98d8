/*
 * Keeps the command names and field keys in one place, so that callers and tool spell them alike;
 * changing a text breaks requests between programs built with different ones.
 */
#pragma once

#include <QString>

// The names Tarnwick's callers put into its requests.
namespace TarnwickRequests {

inline const QString InstallCommand = QStringLiteral("DoInstall");
inline const QString DeinstallCommand = QStringLiteral("DoDeinstall");
inline const QString RunScriptCommand = QStringLiteral("DoRunScript");
inline const QString VersionCommand = QStringLiteral("DoGetVersion");

inline const QString ItemSourceKey = QStringLiteral("QVXFRIItemSource");
inline const QString ItemDestinationFolderKey = QStringLiteral("QVXFRIItemDestDir");
// Permissions, owner and group must arrive as 64-bit integers; installCheck refuses other types.
inline const QString PermissionsKey = QStringLiteral("QVXFRIPermissions");
inline const QString OwnerKey = QStringLiteral("QVXFRIOwner");
inline const QString GroupKey = QStringLiteral("QVXFRIGroup");
inline const QString ScriptKey = QStringLiteral("QVXFRIScript");

} // namespace TarnwickRequests
