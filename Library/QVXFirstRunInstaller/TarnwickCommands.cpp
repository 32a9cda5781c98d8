/*
 * Carries out the tool's install, deinstall, script and version requests. The table built at the
 * end ties a command name to its right, its field check and its procedure; procedures read request
 * fields without testing their types, so they depend on the check having run. Install and
 * deinstall first match the request to a table item and then work from that item's values, not
 * from the caller's text. Files in the installer folder are reached through descriptors opened one
 * folder at a time, and targets through a descriptor of the destination folder. A failed step
 * leaves its reason in the call and returns the status for the reply.
 */
#include "Library/QVXFirstRunInstaller/TarnwickCommands.h"

#include "Library/QVXFirstRunInstaller/QVXFirstRunInstallerItems.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/QVXFileManagerAdditions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tarnwick {
namespace {

using BackendFiles::FileDescriptor;
using Item = QVXFirstRunInstallerItem;

// Hands back Refused, so a procedure can return this call directly; the reason goes both to the
// log and into the reply.
int refuse(QVXHelperToolCall &call, const QString &why)
{
    Log::error(ToolName, QStringLiteral("%1 refused: %2").arg(call.request.value(QVXHelperToolCommandKey).toString(), why));
    call.error = why;
    return Refused;
}

// For a request that was acceptable but whose work went wrong: the caller picks the status that
// tells which step failed.
int fail(QVXHelperToolCall &call, int result, const QString &why)
{
    Log::error(ToolName, why);
    call.error = why;
    return result;
}

// Reads errno, so call it before anything else that may change errno.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Root's alone: nobody else may change what the folder holds or move root's items in it.
bool rootsAlone(const struct stat &info)
{
    // Root's 0755 passes, 0775 and 0777 do not, and 1777 does, because the sticky bit keeps others
    // from renaming or deleting root's entries.
    return info.st_uid == 0 && ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0);
}

// Opens the installer folder from "/" down, never through a link, each folder root's alone.
Result<FileDescriptor> openInstallerFolder()
{
    const QString path = Paths::installerFolder();
    FileDescriptor folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QString reached = QStringLiteral("/");
    // Each turn checks the folder already open and only then looks up the next name in it, so
    // nobody but root can swap that name in between. For /a/b the turns check / and /a; the test
    // after the loop checks /a/b.
    for (const QString &component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        struct stat info {};
        if (!folder.isValid() || ::fstat(folder.get(), &info) != 0 || !rootsAlone(info))
            return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                            QStringLiteral("%1 is not root's alone").arg(reached));
        // O_NOFOLLOW makes a link fail to open; the invalid descriptor is noticed by the next
        // check.
        folder = FileDescriptor(::openat(folder.get(), QFile::encodeName(component).constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Runs even when the open failed, so the error names the folder that could not be opened.
        reached = QDir::cleanPath(reached + QLatin1Char('/') + component);
    }
    // The folder opened last has not been checked by the loop.
    struct stat info {};
    if (!folder.isValid() || ::fstat(folder.get(), &info) != 0 || !rootsAlone(info))
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem, QStringLiteral("%1 is not root's alone").arg(path));
    return folder;
}

// A regular file in the installer folder, never through a link, root's and written by nobody else.
Result<FileDescriptor> openInstallerFile(const QString &name, struct stat &info)
{
    Result<FileDescriptor> folder = openInstallerFolder();
    if (!folder.ok())
        return folder.error();
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, before the test for a
    // regular file can turn it away. The flag is cleared once the file has passed.
    FileDescriptor file(::openat(folder->get(), QFile::encodeName(name).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // Unlike for folders, the sticky bit excuses nothing here: a group or other write bit is
    // enough to refuse. The filled info also serves the caller, as doInstall takes the file times
    // from it.
    if (!file.isValid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0
        || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                        QStringLiteral("%1 is not a regular file of root's in the installer folder").arg(name));
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

// The table item the request names, exactly as the table names it; refuses otherwise.
std::optional<Item> requestedItem(QVXHelperToolCall &call, int &refusal)
{
    const QString source = call.request.value(ItemSourceKey).toString();
    const std::optional<Item> item = QVXFirstRunInstallerItems::fileItemWithCopy(source);
    if (!item) {
        // An unknown source is arbitrary text from the caller, so it is escaped before it reaches
        // the log.
        refusal = refuse(call, QStringLiteral("%1 is not one of the installer's copies").arg(Log::escaped(source)));
        return std::nullopt;
    }
    // Compared as text: another spelling of the same folder, such as one with an added slash, is
    // refused.
    if (call.request.value(ItemDestinationFolderKey).toString() != item->destinationFolder) {
        refusal = refuse(call, QStringLiteral("%1 goes nowhere but %2").arg(item->name, item->destinationFolder));
        return std::nullopt;
    }
    return item;
}

// Compares the request with the item, opens the copy and the destination, then fills a temporary
// file and renames it. The copy is opened before the destination is touched, so a missing copy
// changes nothing there.
int doInstall(QVXHelperToolCall &call)
{
    int refusal = Refused;
    const std::optional<Item> item = requestedItem(call, refusal);
    if (!item)
        return refusal;
    const qint64 permissions = call.request.value(PermissionsKey).toLongLong();
    const qint64 owner = call.request.value(OwnerKey).toLongLong();
    const qint64 group = call.request.value(GroupKey).toLongLong();
    const std::optional<gid_t> itemGroup = QVXFirstRunInstallerItems::groupId(*item);
    // Zero permissions and an owner or group of -1 stand for the item's own. For an item of mode
    // 0755, 0 and 493 pass and 420 is refused. If the group is unknown to the system, an explicit
    // one is refused here and -1 by the next test.
    if ((permissions != 0 && permissions != qint64(item->mode)) || (owner != -1 && owner != 0)
        || (group != -1 && (!itemGroup || group != qint64(*itemGroup))))
        return refuse(call, QStringLiteral("%1 is installed only with its own mode, owner and group").arg(item->name));
    if (!itemGroup)
        return refuse(call, QStringLiteral("the system has no group %1").arg(item->groupName));

    struct stat copyInfo {};
    const Result<FileDescriptor> copy = openInstallerFile(item->name, copyInfo);
    if (!copy.ok())
        return refuse(call, copy.error().localizedDescription());
    if (!QVXFileManagerAdditions::checkDirectoryAtPath(item->destinationFolder))
        return fail(call, FolderNotMade, QStringLiteral("cannot make the folder %1").arg(item->destinationFolder));
    // From here on the temporary file, the folder test and the rename all go through this
    // descriptor, so they act in one folder even if the path comes to name another.
    const Result<FileDescriptor> folder = BackendFiles::openFolder(item->destinationFolder);
    if (!folder.ok())
        return fail(call, FolderNotMade, folder.error().localizedDescription());

    const QByteArray name = QFile::encodeName(item->name);
    struct stat existing {};
    // Looks at a link itself, so a link to a folder does not count as a folder and is replaced by
    // the rename. Failure, as when nothing is there yet, lets the install go on.
    if (::fstatat(folder->get(), name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(existing.st_mode))
        return fail(call, ItemNotRemoved, QStringLiteral("%1 is a folder and stays").arg(item->path()));

    QByteArray temporaryName;
    // Mode 0600 keeps the contents to root until the final owner and mode are set. The file lies
    // beside its target because a rename cannot cross file systems.
    Result<FileDescriptor> temporary = BackendFiles::createHiddenFileAt(folder->get(), name + '.', 0600, temporaryName);
    if (!temporary.ok())
        return fail(call, CopyFailed, QStringLiteral("cannot write into %1: %2").arg(item->destinationFolder, temporary.error().localizedDescription()));
    // Each failure below must call this before returning, or the temporary file stays behind. It
    // can change errno, so the failure's text is taken first.
    const auto discard = [&] { ::unlinkat(folder->get(), temporaryName.constData(), 0); };
    if (const VoidResult copied = BackendFiles::copyContents(copy->get(), temporary->get()); !copied.ok()) {
        discard();
        return fail(call, CopyFailed, QStringLiteral("cannot copy %1: %2").arg(item->copyPath(), copied.error().localizedDescription()));
    }
    // The owner first: giving a file away clears its set-id bits.
    const struct timespec times[2] = {copyInfo.st_atim, copyInfo.st_mtim};
    // The times come after the copying, since writing would move the modification time on. All
    // this happens before the rename, so the target's name never shows a half-prepared file.
    if (::fchown(temporary->get(), 0, *itemGroup) != 0 || ::fchmod(temporary->get(), item->mode) != 0
        || ::futimens(temporary->get(), times) != 0) {
        const QString why = systemError();
        discard();
        return fail(call, AttributesNotSet, QStringLiteral("cannot set the mode and owner of %1: %2").arg(item->path(), why));
    }
    // Flushes the contents before the rename, so that a crash does not leave the new name on data
    // that never reached the disk.
    if (::fsync(temporary->get()) != 0) {
        const QString why = systemError();
        discard();
        return fail(call, CopyFailed, QStringLiteral("cannot write %1: %2").arg(item->path(), why));
    }
    // Replaces an existing item in one step; a program that has the old file open keeps reading
    // the old contents.
    if (::renameat(folder->get(), temporaryName.constData(), folder->get(), name.constData()) != 0) {
        const QString why = systemError();
        discard();
        return fail(call, ItemNotRemoved, QStringLiteral("cannot replace %1: %2").arg(item->path(), why));
    }
    return Succeeded;
}

// Needs no copy in the installer folder. A missing folder or item counts as success, so the
// command can be repeated.
int doDeinstall(QVXHelperToolCall &call)
{
    int refusal = Refused;
    const std::optional<Item> item = requestedItem(call, refusal);
    if (!item)
        return refusal;
    const Result<FileDescriptor> folder = BackendFiles::openFolder(item->destinationFolder);
    if (!folder.ok())
        return folder.error().is(QVXPOSIXErrorDomain, ENOENT) ? Succeeded
                                                              : fail(call, ItemNotRemoved, folder.error().localizedDescription());
    // With flag 0 a link is removed rather than its target, and a folder is not removed but
    // reported as ItemNotRemoved.
    if (::unlinkat(folder->get(), QFile::encodeName(item->name).constData(), 0) != 0 && errno != ENOENT)
        return fail(call, ItemNotRemoved, QStringLiteral("cannot remove %1: %2").arg(item->path(), systemError()));
    return Succeeded;
}

// The caller can only confirm the one known script path, not choose another. Succeeded means that
// the script started; how it ended goes to the log alone.
int doRunScript(QVXHelperToolCall &call)
{
    const QString script = call.request.value(ScriptKey).toString();
    if (script != QVXFirstRunInstallerItems::prepareFoldersPath())
        return refuse(call, QStringLiteral("%1 is not the installer's script").arg(Log::escaped(script)));
    struct stat info {};
    if (const Result<FileDescriptor> checked = openInstallerFile(QVXFirstRunInstallerItems::PrepareFoldersScript, info); !checked.ok())
        return refuse(call, checked.error().localizedDescription());

    const QByteArray path = QFile::encodeName(script);
    // The casts only satisfy posix_spawn's signature; it does not change the strings.
    char *const arguments[] = {const_cast<char *>(path.constData()), nullptr};
    char *const environment[] = {const_cast<char *>(ScriptPath), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The script's output is dropped, so its exit status is all that is learned of a failure.
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawn returns its error number instead of setting errno, hence strerror(spawned)
    // below.
    const int spawned = ::posix_spawn(&child, path.constData(), &files, nullptr, arguments, environment);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return fail(call, ScriptNotStarted, QStringLiteral("cannot start %1: %2").arg(script, QString::fromLocal8Bit(std::strerror(spawned))));
    // The caller does not wait; the tool does, so that the service's end does not end the script.
    call.afterReply = [child, script] {
        int status = 0;
        // Waits again when a signal interrupts the call.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // Exit status 3 is logged as 3; an end by signal 9 as 128 + 9 = 137, as shells do.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Log::error(ToolName, QStringLiteral("%1 returned %2.").arg(QFileInfo(script).fileName())
                                     .arg(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
    };
    return Succeeded;
}

// The three integers must be present even when the item's own values are wanted; without this
// check a missing one would read as 0 in doInstall.
QString installCheck(const QVariantMap &request)
{
    using namespace QVXHelperTool;
    return firstProblem({requireString(request, ItemSourceKey), requireString(request, ItemDestinationFolderKey),
                         requireInteger(request, PermissionsKey), requireInteger(request, OwnerKey),
                         requireInteger(request, GroupKey)});
}

// Both fields are needed because requestedItem compares both with the table.
QString deinstallCheck(const QVariantMap &request)
{
    using namespace QVXHelperTool;
    return firstProblem({requireString(request, ItemSourceKey), requireString(request, ItemDestinationFolderKey)});
}

} // namespace

// The version command has no right and no check, so it is answered without polkit. Commands are
// found by name and the first match wins, so names must stay distinct.
QList<QVXHelperToolCommand> commands()
{
    const QString right = QVXHelperToolRights::AdministratorRight;
    const QString prompt = QStringLiteral("InstallPrompt");
    return {
        {InstallCommand, right, prompt, installCheck, doInstall},
        {DeinstallCommand, right, prompt, deinstallCheck, doDeinstall},
        {RunScriptCommand, right, prompt,
         [](const QVariantMap &request) { return QVXHelperTool::requireString(request, ScriptKey); }, doRunScript},
        {VersionCommand, {}, {}, {},
         [](QVXHelperToolCall &call) {
             call.response.insert(QVXHelperToolVersionKey, QVXHelperToolVersion);
             return 0;
         }},
    };
}

} // namespace Tarnwick
