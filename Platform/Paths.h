#pragma once

#include "Platform/Result.h"

#include <QString>

#include <sys/types.h>

// Every folder the suite reads or writes. User folders follow the XDG base
// directories; system folders live under PARLOVO_ROOT (empty: the real root),
// so tests can run every system path inside a temporary folder.
namespace Paths {

// User folders.
QString userDataFolder();    // $XDG_DATA_HOME, else ~/.local/share
QString userCacheFolder();   // $XDG_CACHE_HOME, else ~/.cache
QString userConfigFolder();  // $XDG_CONFIG_HOME, else ~/.config
QString temporaryFolder();

// "parlovo Suite" in the user's data folder: per-box folders, sent faxes, the user's fax log.
QString applicationSupportFolder();

// System folders.
QString root();                  // $PARLOVO_ROOT
QString underRoot(const QString &absolutePath);
QString localDataFolder();       // <root>/var/lib
QString localCacheFolder();      // <root>/var/cache
QString sharedFaxFolder();       // <root>/var/lib/parlovo Suite
QString faxResumeStoreFolder();  // <root>/var/cache/parlovo
QString hostDefaultsFolder();    // <root>/etc/parlovo
QString printerDescriptionFolder(); // <root>/usr/share/ppd/parlovo
QString printerDescriptionFile();   // <printer description folder>/parlovo FRITZ!Box.ppd.gz
QString cupsBackendFolder();     // <root>/usr/lib/cups/backend
QString cupsFilterFolder();      // <root>/usr/lib/cups/filter
QString installedDataFolder();   // <root>/<the data folder the suite is installed into, e.g. /usr/local/share>
QString installedProgram(const QString &name); // <root>/<the suite's program folder, e.g. /usr/local/bin>/<name>
QString installedHelpersFolder(); // <root>/<the suite's libexec folder>/parlovo: the dial helpers and helper tools
// The installer's own copy of every system item, and its script prepare-folders.
QString installerFolder();       // <installed data folder>/parlovo/installer
QString cupsLogFolder();         // <root>/var/log/cups
QString cupsConfigFile();        // <root>/etc/cups/cupsd.conf
// The printing system's commands, Debian's own (never under the root).
QString lpstatProgram();         // /usr/bin/lpstat
QString lpadminProgram();        // /usr/sbin/lpadmin
// The helper tools' sockets, one connection per request.
QString helperToolSocketFolder(); // <root>/run/parlovo
QString tarnwickSocket();        // <helper tool socket folder>/tarnwick.socket
QString brimselSocket();         // <helper tool socket folder>/brimsel.socket

// Creates the folder and any missing parents; folders created here get `mode`.
// An existing folder is left as it is.
VoidResult ensureFolder(const QString &path, mode_t mode = 0755);

// True when `name` can stand as one plain path component: not empty, not "." or "..",
// no "/" and no NUL.
bool isPlainComponent(const QString &name);

} // namespace Paths
