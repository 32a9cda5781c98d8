#pragma once

#include "Library/QVXFirstRunInstaller/TarnwickRequests.h"
#include "Library/QVXHelperTool/QVXHelperTool.h"

#include <QList>
#include <QString>

// Tarnwick, the installer's helper tool: as root, it puts the suite's system
// items back from the installer's own copies, removes them, and runs the
// installer's script prepare-folders. It acts only on an item of the compiled-in
// table (QVXFirstRunInstallerItems): the request must name the item's copy and
// destination as the table does, and a mode, owner or group other than the
// item's is refused. The installer folder and every folder above it must be
// root's and writable by nobody else (a sticky folder such as /tmp counts, as
// nobody else may move root's items in it), and a copy must be a regular file.
// What falls outside gets result 104 and nothing is touched.
//
// Commands, all but DoGetVersion under the administrator right:
//   DoInstall    QVXFRIItemSource, QVXFRIItemDestDir, QVXFRIPermissions (0: the item's),
//                QVXFRIOwner and QVXFRIGroup (-1: the item's). Writes a hidden temporary
//                file in the destination folder, sets mode, owner and the copy's
//                modification time on it, and renames it over the target, so the old
//                item stays whole until it is replaced. Results: 0; 100 the target is a
//                folder or cannot be replaced; 101 the destination folder cannot be made;
//                102 the copy failed; 103 mode or owner could not be set; 104 refused.
//   DoDeinstall  QVXFRIItemSource, QVXFRIItemDestDir: removes the item (100 when it cannot).
//   DoRunScript  QVXFRIScript: starts prepare-folders with no arguments and only a fixed
//                PATH, replies, and only then waits for it. 127 when it cannot start.
//   DoGetVersion "Version" = 3.
namespace Tarnwick {

inline const QString ToolName = QStringLiteral("Tarnwick");

using namespace TarnwickRequests;

enum Status : int {
    Succeeded = 0,
    ItemNotRemoved = 100,
    FolderNotMade = 101,
    CopyFailed = 102,
    AttributesNotSet = 103,
    Refused = 104,
    ScriptNotStarted = 127,
};

// The script's environment: nothing but this.
inline constexpr char ScriptPath[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";

QList<QVXHelperToolCommand> commands();

} // namespace Tarnwick
