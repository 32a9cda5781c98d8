/*
 * Holds the fixed list of system items and compares each with what is on disk, without changing
 * anything. A check goes from presence through kind, mode, owner and group to content and returns
 * at the first mismatch, so each item carries one state and at most one reason. The table is built
 * anew on each call, and its order is the order of the checks.
 */
#include "Library/QVXFirstRunInstaller/QVXFirstRunInstallerItems.h"

#include "Platform/Paths.h"

#include <QFile>

#include <grp.h>
#include <sys/stat.h>

namespace QVXFirstRunInstallerItems {
namespace {

using Item = QVXFirstRunInstallerItem;
using Check = QVXFirstRunInstallerItemCheck;

const QString RootGroup = QStringLiteral("root");

Item file(const QString &name, const QString &folder, mode_t mode)
{
    return {Item::Kind::File, name, folder, mode, RootGroup};
}

Item folder(const QString &path, mode_t mode, const QString &group = RootGroup)
{
    // Splits at the last slash so that path() joins the same path again: "/a/b/c" becomes folder
    // "/a/b" and name "c". The path must not end in a slash, or the name would be empty.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {Item::Kind::Folder, path.mid(slash + 1), path.left(slash), mode, group};
}

Check found(const Item &item, Check::State state, const QString &reason = {})
{
    return {item, state, reason};
}

QString octal(mode_t mode)
{
    // The mask drops the file type bits that st_mode also holds: 0100755 gives "0755", and 02775
    // gives "2775".
    return QStringLiteral("%1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

// Equal content, compared in pieces; false when either cannot be read.
bool sameContent(const QString &path, const QString &otherPath, bool &readable)
{
    QFile one(path);
    QFile other(otherPath);
    // Tells the caller why the result is false: without it, files that cannot be opened would look
    // like files that differ.
    readable = one.open(QIODevice::ReadOnly) && other.open(QIODevice::ReadOnly);
    if (!readable)
        return false;
    // Equal sizes let the loop below watch the end of one file only; without this test, a longer
    // second file could pass as equal when its extra bytes follow a full last piece.
    if (one.size() != other.size())
        return false;
    while (!one.atEnd()) {
        if (one.read(65536) != other.read(65536))
            return false;
    }
    return true;
}

bool sameModificationTime(const struct stat &a, const struct stat &b)
{
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

QList<QVXFirstRunInstallerItem> table()
{
    // The leading 2 in 02775 is the set-group-ID bit, through which new entries in that folder
    // take its group. The check compares this bit as well, so a folder with plain 0775 counts as
    // wrong.
    return {
        file(QStringLiteral("wexmurefax"), Paths::cupsBackendFolder(), 0700),
        file(QStringLiteral("parlovo-faxfilter"), Paths::cupsFilterFolder(), 0755),
        file(QStringLiteral("Pendrix"), Paths::cupsFilterFolder(), 0755),
        file(QStringLiteral("parlovo FRITZ!Box.ppd.gz"), Paths::printerDescriptionFolder(), 0644),
        folder(Paths::sharedFaxFolder(), 0755),
        folder(Paths::hostDefaultsFolder(), 02775, QStringLiteral(PARLOVO_SETTINGS_GROUP)),
        folder(Paths::faxResumeStoreFolder(), 0700),
    };
}

std::optional<QVXFirstRunInstallerItem> fileItemWithCopy(const QString &copyPath)
{
    for (const Item &item : table()) {
        // The kind is tested because copyPath() also builds a path for a folder, which has no
        // copy.
        if (item.kind == Item::Kind::File && item.copyPath() == copyPath)
            return item;
    }
    return std::nullopt;
}

QString prepareFoldersPath()
{
    return Paths::installerFolder() + QLatin1Char('/') + PrepareFoldersScript;
}

std::optional<gid_t> groupId(const QVXFirstRunInstallerItem &item)
{
    if (item.groupName == RootGroup)
        return 0;
    struct group entry {};
    struct group *result = nullptr;
    char buffer[16384];
    // A group that does not exist is no error to getgrnam_r: it returns 0 and leaves the result
    // null, hence both tests. An entry too large for the buffer returns an error and also gives
    // none.
    if (::getgrnam_r(item.groupName.toLocal8Bit().constData(), &entry, buffer, sizeof buffer, &result) != 0 || !result)
        return std::nullopt;
    return result->gr_gid;
}

QVXFirstRunInstallerItemCheck check(const QVXFirstRunInstallerItem &item)
{
    struct stat info {};
    // Any failure of lstat counts as missing, whatever its cause. As links are not followed, a
    // link to a perfectly good file fails the kind test that comes next.
    if (::lstat(QFile::encodeName(item.path()).constData(), &info) != 0)
        return found(item, Check::State::Missing, QStringLiteral("%1 is missing").arg(item.path()));
    const bool isFile = item.kind == Item::Kind::File;
    if (isFile ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode))
        return found(item, Check::State::Wrong,
                     QStringLiteral("%1 is not a %2").arg(item.path(), isFile ? QStringLiteral("regular file") : QStringLiteral("folder")));
    if ((info.st_mode & 07777) != item.mode)
        return found(item, Check::State::Wrong,
                     QStringLiteral("%1 has the mode %2 instead of %3").arg(item.path(), octal(info.st_mode), octal(item.mode)));
    const std::optional<gid_t> group = groupId(item);
    // A group unknown to the system makes the item wrong whatever gid it has, as there is nothing
    // to match it against.
    if (info.st_uid != 0 || !group || info.st_gid != *group)
        return found(item, Check::State::Wrong,
                     QStringLiteral("%1 does not belong to root:%2").arg(item.path(), item.groupName));
    if (!isFile)
        return found(item, Check::State::Right);

    struct stat copy {};
    if (::stat(QFile::encodeName(item.copyPath()).constData(), &copy) != 0)
        return found(item, Check::State::Right); // nothing to compare with, nor to put back
    bool readable = false;
    const bool same = sameContent(item.path(), item.copyPath(), readable);
    // With both files readable the content alone decides, so a newer time on equal bytes is still
    // right. Otherwise both size and time must match: equal sizes with times one nanosecond apart
    // give Differs.
    if (readable ? !same : (info.st_size != copy.st_size || !sameModificationTime(info, copy)))
        return found(item, Check::State::Differs, QStringLiteral("%1 is not the installed version").arg(item.path()));
    return found(item, Check::State::Right);
}

QList<QVXFirstRunInstallerItemCheck> checkAll()
{
    QList<Check> checks;
    for (const Item &item : table())
        checks.append(check(item));
    return checks;
}

} // namespace QVXFirstRunInstallerItems

QString QVXFirstRunInstallerItem::copyPath() const
{
    // Copies lie side by side under their bare names, whatever their destination folder, so two
    // file items in the table must not share a name.
    return Paths::installerFolder() + QLatin1Char('/') + name;
}
