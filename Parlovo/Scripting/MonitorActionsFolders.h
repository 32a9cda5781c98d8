#pragma once

#include <QString>
#include <QStringList>

// Where the user's call scripts are installed: "parlovo Suite/MonitorActions"
// in the user's data folder, then in the local data folder, then in the
// installed data folder (where the shipped script lies).
namespace MonitorActionsFolders {

inline const QString ScriptExtension = QStringLiteral(".js");

QString userFolder();
QString localFolder();
QString installedFolder();
// The three folders, in the order scripts are looked for.
QStringList folders();

// The full path of every script installed in those folders, folder by folder
// and by name within each; a script is identified by its path.
QStringList installedScripts();

} // namespace MonitorActionsFolders
