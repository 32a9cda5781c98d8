/*
 * Answers file manager questions about paths: where standard folders lie, how a path is shown,
 * whether it is visible, and how to create, resolve or swap one. Most functions take absolute
 * paths and give a relative one back unchanged or answer false. Display and visibility are worked
 * out recursively from the parent folder, so what holds for a folder carries over to what lies in
 * it. Folder lookup first maps type and domain to a candidate and then requires that it exists.
 */
#include "wexmurefax/QVXFileManagerAdditions.h"

#include "Platform/Paths.h"
#include "wexmurefax/BackendFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QVXFileManagerAdditions {
namespace {

using BackendFiles::FileDescriptor;

constexpr mode_t CreatedFolderMode = 0755;

// "a" extended by "b" as a further path component.
QString appendingComponent(const QString &path, const QString &component)
{
    // An empty base adds no slash, which displayPathWithPath() needs for items directly in the
    // home folder.
    if (path.isEmpty())
        return component;
    return path.endsWith(QLatin1Char('/')) ? path + component : path + QLatin1Char('/') + component;
}

// Gives only the place where the folder would be; nullopt marks a type and domain that have none.
// pathToFolder() checks that it exists.
std::optional<QString> candidateFolder(FolderType type, Domain domain)
{
    if (type == LibraryFolderType || type == ApplicationSupportFolderType) {
        switch (domain) {
        case Domain::User: return Paths::userDataFolder();
        case Domain::Local: return Paths::localDataFolder();
        case Domain::System: return Paths::underRoot(QStringLiteral("/usr/share"));
        case Domain::Network: return std::nullopt;
        }
    }
    if (type == CachedDataFolderType) {
        switch (domain) {
        case Domain::User: return Paths::userCacheFolder();
        case Domain::Local: return Paths::localCacheFolder();
        default: return std::nullopt;
        }
    }
    if (type == PreferencesFolderType) {
        switch (domain) {
        case Domain::User: return Paths::userConfigFolder();
        case Domain::Local: return Paths::underRoot(QStringLiteral("/etc"));
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

bool isMountPoint(const QString &path)
{
    const QStorageInfo storage(path);
    // rootPath() is the root of the volume that holds the path: for "/mnt/usb/docs" on a volume
    // mounted at "/mnt/usb" it differs, so the answer is false. `path` has to be cleaned already.
    return storage.isValid() && QDir::cleanPath(storage.rootPath()) == path;
}

bool listedAsHidden(const QString &folder, const QString &name)
{
    QFile hidden(appendingComponent(folder, QStringLiteral(".hidden")));
    if (!hidden.open(QIODevice::ReadOnly))
        return false;
    while (!hidden.atEnd()) {
        // Each line of .hidden is one name, compared whole and with case after trimming; without
        // the file nothing is hidden this way.
        if (QString::fromUtf8(hidden.readLine()).trimmed() == name)
            return true;
    }
    return false;
}

} // namespace

QStringList libraryPaths()
{
    QStringList paths;
    // This order is the order of the result, the user's folder first; domains without an existing
    // folder are skipped.
    for (const Domain domain : {Domain::User, Domain::Network, Domain::Local, Domain::System}) {
        if (const std::optional<QString> path = pathToFolder(LibraryFolderType, domain))
            paths.append(*path);
    }
    return paths;
}

QString displayPathWithPath(const QString &path)
{
    if (!QDir::isAbsolutePath(path) || !QFileInfo::exists(path))
        return path;
    const QString clean = QDir::cleanPath(path);
    // Home is shown as nothing, so "Documents/a.pdf" is what remains of a file below it.
    if (clean == QDir::cleanPath(QDir::homePath()))
        return {};
    if (clean == QLatin1String("/"))
        return clean;
    // Items on another volume are shown from the volume's name, as the file manager does.
    if (isMountPoint(clean))
        return QStorageInfo(clean).displayName();
    const QString parent = QFileInfo(clean).path();
    // The recursion ends at home, at a mount point or just below "/". For "/srv/data", "/srv" is
    // built from "/" and "data" is added; a file "a" on a volume called "Stick" becomes "Stick/a".
    const QString shownParent = parent.size() > 1 ? displayPathWithPath(parent) : parent;
    return appendingComponent(shownParent, QFileInfo(clean).fileName());
}

bool checkDirectoryAtPath(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    const QStringList components = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Each name is opened relative to the folder already held open, so renaming or replacing a
    // parent meanwhile cannot lead the walk elsewhere.
    FileDescriptor folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return false;
    // Walk down from "/" through real folders only: a symlink or a file on the way is refused.
    for (qsizetype depth = 0; depth < components.size(); ++depth) {
        const QByteArray name = QFile::encodeName(components.at(depth));
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        FileDescriptor next(::openat(folder.get(), name.constData(), flags));
        if (!next.isValid()) {
            // Only a missing folder is created, and not directly under "/": "/srv/x" can be made
            // when "/srv" exists, but a missing "/srv" fails.
            if (errno != ENOENT || depth == 0)
                return false;
            // EEXIST means another process made the name in between; the openat that follows
            // decides whether it is a real folder.
            if (::mkdirat(folder.get(), name.constData(), CreatedFolderMode) != 0 && errno != EEXIST)
                return false;
            next = FileDescriptor(::openat(folder.get(), name.constData(), flags));
            if (!next.isValid())
                return false;
        }
        folder = std::move(next);
    }
    return true;
}

QString pathResolvingAliasses(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return path;
    const QFileInfo info(path);
    // exists() and isDir() follow the link, so a dangling link and a link to a folder both come
    // back unchanged.
    if (!info.exists() || info.isDir() || !info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

bool componentVisibleAtPath(const QString &path)
{
    if (!QDir::isAbsolutePath(path) || !QFileInfo::exists(path))
        return false;
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        return true;
    // One hidden folder hides all below it: "/home/a/.cache/x" is not visible because of ".cache".
    const QString parent = QFileInfo(clean).path();
    if (parent.size() > 1 && !componentVisibleAtPath(parent))
        return false;
    const QString name = QFileInfo(clean).fileName();
    return !name.startsWith(QLatin1Char('.')) && !listedAsHidden(parent, name);
}

std::optional<QString> pathToFolder(FolderType type, Domain domain)
{
    const std::optional<QString> folder = candidateFolder(type, domain);
    if (!folder || !QFileInfo(*folder).isDir())
        return std::nullopt;
    return folder;
}

bool swapPath(const QString &path, const QString &otherPath)
{
    if (!QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(otherPath))
        return false;
    // The exchange is atomic, so neither name is missing at any moment. Both have to exist on the
    // same file system, otherwise the call fails and nothing changes.
    return ::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD,
                       QFile::encodeName(otherPath).constData(), RENAME_EXCHANGE)
        == 0;
}

} // namespace QVXFileManagerAdditions
