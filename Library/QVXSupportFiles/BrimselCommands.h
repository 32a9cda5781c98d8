#pragma once

#include "Library/QVXHelperTool/QVXHelperTool.h"
#include "Library/QVXSupportFiles/BrimselRequests.h"

#include <QList>
#include <QString>
#include <QStringList>

// Brimsel, the support-file collector's helper tool: as root, it copies the
// printing system's and the suite's logs and settings for the caller, gives the
// caller what lies in the caller's own folder, runs the few programs whose
// output a support file holds, and switches the printing system's debug logging.
//
// Commands, all but GetVersion under the right de.talvoren.QVXSupportFiles:
//   DoCopy      QVXSupportFilesSourceDir, QVXSupportFilesFileList (patterns),
//               QVXSupportFilesPrefix, QVXSupportFilesDestinationDir: copies the
//               source folder's entries whose names match.
//   DoCopyList  QVXSupportFilesFileList (full paths), QVXSupportFilesDestinationDir;
//               a file that cannot be copied is logged and the rest go on.
//       Sources are only the printing system's log folder, the shared fax
//       folder's logs and the host-defaults folder; regular files only, opened
//       without following links, at most 64 MiB each. The destination must be an
//       existing folder (no link) owned by the caller; copies are new files
//       (never replacing one) of the caller's, mode 0600.
//   Execute     QVXExecuteDict {Command, Arguments}: runs one of the programs of
//               programs() exactly as listed, never through a shell, and answers its
//               Status, StandardOutput and StandardError (at most 10 MiB each); 127 and
//               the reason when it cannot start.
//   DoChangeFileOwner  QVXSupportFilesDestinationDir, a folder the caller owns: gives
//               everything below it the folder's owner and group, walking the folder
//               without following links or leaving its file system; links are changed
//               themselves, and a file with other hard links keeps its owner.
//   DoSwitchCupsDebugging  QVXCupsDebugging: sets cupsd.conf's LogLevel to debug (or
//               back to info), keeping the file's owner, group and mode, and restarts
//               CUPS with `systemctl try-restart cups.service` (PARLOVO_CUPS_RESTART in
//               the tool's environment names another program, for tests).
//   GetVersion  "Version" = 3.
// A request naming anything else gets result 104 and touches nothing.
namespace Brimsel {

inline const QString ToolName = QStringLiteral("Brimsel");
inline constexpr qint64 MostCopyBytes = 64 * 1024 * 1024;

struct Program
{
    QString program;
    QStringList arguments;
};

// The programs Execute runs: the fax backend's device listing and the journal's
// lines of the printing system and of the suite's programs.
QList<Program> programs();

// Whether `name` is matched by `pattern`: as a part of it (`partOfName`) or as a
// whole with "*" for any run of characters and "?" for one; letter case aside.
// No other character of a pattern is special.
bool patternMatches(const QString &pattern, const QString &name, bool partOfName);

QList<QVXHelperToolCommand> commands();

} // namespace Brimsel
