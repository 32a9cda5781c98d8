/*
 * Builds the three script folders from the platform's base folders and lists the scripts in them;
 * the order of folders() is also the order of the resulting list.
 */
#include "Parlovo/Scripting/MonitorActionsFolders.h"

#include "Platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace MonitorActionsFolders {
namespace {

const QString SuiteFolder = QStringLiteral("/parlovo Suite");
const QString ActionsFolder = QStringLiteral("/MonitorActions");

} // namespace

QString userFolder() { return Paths::applicationSupportFolder() + ActionsFolder; }
QString localFolder() { return Paths::localDataFolder() + SuiteFolder + ActionsFolder; }
QString installedFolder() { return Paths::installedDataFolder() + SuiteFolder + ActionsFolder; }

QStringList folders() { return {userFolder(), localFolder(), installedFolder()}; }

QStringList installedScripts()
{
    QStringList scripts;
    for (const QString &folder : folders()) {
        // Unreadable files too: they are reported when they are to run.
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo &entry : entries) {
            const QString path = entry.absoluteFilePath();
            // The ending is matched case-sensitively, so "a.JS" is left out. Only an identical
            // path counts as a duplicate: "Mute.js" in two different folders gives two entries,
            // each with its own path.
            if (path.endsWith(ScriptExtension) && !scripts.contains(path))
                scripts.append(path);
        }
    }
    return scripts;
}

} // namespace MonitorActionsFolders
