/*
 * Builds the suite's folder and file paths as strings and creates folders on request. User paths
 * come from XDG variables or the home folder, while most system paths go through underRoot(),
 * which puts PARLOVO_ROOT in front. The environment is read again at each call, so a changed
 * variable affects the next path asked for. Apart from ensureFolder(), nothing here looks at
 * whether a path exists.
 */
#include "Platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace Paths {
namespace {

// A relative value is ignored as if unset, as the XDG specification demands, so the result does
// not depend on the working directory.
QString environmentFolder(const char *variable, const char *fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}

} // namespace

QString userDataFolder() { return environmentFolder("XDG_DATA_HOME", ".local/share"); }
QString userCacheFolder() { return environmentFolder("XDG_CACHE_HOME", ".cache"); }
QString userConfigFolder() { return environmentFolder("XDG_CONFIG_HOME", ".config"); }
QString temporaryFolder() { return QDir::tempPath(); }

QString applicationSupportFolder() { return userDataFolder() + QStringLiteral("/parlovo Suite"); }

QString root()
{
    const QString value = qEnvironmentVariable("PARLOVO_ROOT");
    if (value.isEmpty())
        return {};
    // Cleaning drops a trailing slash, so "/tmp/t/" and "/var/lib" join to "/tmp/t/var/lib" in
    // underRoot().
    return QDir::cleanPath(value);
}

// Plain joining: the argument must start with a slash, and an empty root leaves it unchanged.
QString underRoot(const QString &absolutePath) { return root() + absolutePath; }

QString localDataFolder() { return underRoot(QStringLiteral("/var/lib")); }
QString localCacheFolder() { return underRoot(QStringLiteral("/var/cache")); }
QString sharedFaxFolder() { return localDataFolder() + QStringLiteral("/parlovo Suite"); }
QString faxResumeStoreFolder() { return localCacheFolder() + QStringLiteral("/parlovo"); }
QString hostDefaultsFolder() { return underRoot(QStringLiteral("/etc/parlovo")); }
QString printerDescriptionFolder() { return underRoot(QStringLiteral("/usr/share/ppd/parlovo")); }
QString printerDescriptionFile() { return printerDescriptionFolder() + QStringLiteral("/parlovo FRITZ!Box.ppd.gz"); }
QString cupsBackendFolder() { return underRoot(QStringLiteral("/usr/lib/cups/backend")); }
QString cupsFilterFolder() { return underRoot(QStringLiteral("/usr/lib/cups/filter")); }
QString installedDataFolder() { return underRoot(QStringLiteral(PARLOVO_INSTALLED_DATA_DIR)); }
QString installedProgram(const QString &name)
{
    return underRoot(QStringLiteral(PARLOVO_INSTALLED_BIN_DIR "/")) + name;
}
QString installedHelpersFolder() { return underRoot(QStringLiteral(PARLOVO_INSTALLED_LIBEXEC_DIR "/parlovo")); }
QString installerFolder() { return installedDataFolder() + QStringLiteral("/parlovo/installer"); }
QString cupsLogFolder() { return underRoot(QStringLiteral("/var/log/cups")); }
QString cupsConfigFile() { return underRoot(QStringLiteral("/etc/cups/cupsd.conf")); }
QString lpstatProgram() { return QStringLiteral("/usr/bin/lpstat"); }
QString lpadminProgram() { return QStringLiteral("/usr/sbin/lpadmin"); }
QString helperToolSocketFolder() { return underRoot(QStringLiteral("/run/parlovo")); }
QString tarnwickSocket() { return helperToolSocketFolder() + QStringLiteral("/tarnwick.socket"); }
QString brimselSocket() { return helperToolSocketFolder() + QStringLiteral("/brimsel.socket"); }

// Walks down from the top, so each parent exists before its child is made. For "/var/lib/parlovo
// Suite" it tries /var, then /var/lib, then the whole path. A failure part way leaves the folders
// already created in place.
VoidResult ensureFolder(const QString &path, mode_t mode)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                        QStringLiteral("Not an absolute folder path: \"%1\"").arg(path));
    const QString clean = QDir::cleanPath(path);
    QString built;
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        built += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(built);
        struct stat info {};
        // stat follows symbolic links, so a link to a folder passes as a folder.
        if (::stat(native.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                                QStringLiteral("\"%1\" exists and is not a folder").arg(built));
            continue;
        }
        // EEXIST is no failure: another process may have created the folder since the stat above.
        if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST)
            return posixError(errno, QStringLiteral("Cannot create folder \"%1\"").arg(built));
        // mkdir honours the umask; the caller asked for this mode.
        ::chmod(native.constData(), mode);
    }
    return {};
}

// For names that are to be joined to a folder: a slash or ".." could lead out of it, and a NUL
// would cut the path short in system calls.
bool isPlainComponent(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace Paths
