/*
 * Turns collected contents into a gzipped tar file that shows up under its final name only once it
 * is complete. A caller picks a folder, a base name and a free path, then write() streams the
 * entries through libarchive into a hidden file beside the target, syncs it and renames it.
 * Failures travel back as a VoidResult, and write() alone closes the descriptor and removes the
 * hidden file.
 */
#include "Library/QVXSupportFiles/QVXSupportFileArchive.h"

#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QVXSupportFileArchive {
namespace {

// The message belongs to the writer, so this must run before the writer is freed.
QVXError archiveError(archive *writer, const QString &what)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                    QStringLiteral("%1: %2").arg(what, QString::fromUtf8(archive_error_string(writer))));
}

// Only relative paths of plain components go into the archive.
bool isSafeEntryName(const QString &name)
{
    // Each part is checked by itself, so "logs/error_log" passes when both "logs" and "error_log"
    // do.
    const QStringList parts = name.split(QLatin1Char('/'));
    return std::all_of(parts.cbegin(), parts.cend(), [](const QString &part) { return Paths::isPlainComponent(part); });
}

struct ArchiveDeleter
{
    void operator()(archive *writer) const { archive_write_free(writer); }
};
struct EntryDeleter
{
    void operator()(archive_entry *entry) const { archive_entry_free(entry); }
};

VoidResult writeEntry(archive *writer, const QString &path, const QByteArray &data, time_t when)
{
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_update_pathname_utf8(entry.get(), path.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0600);
    // A tar header holds the size and comes before the data, so the size must be known here.
    archive_entry_set_size(entry.get(), data.size());
    archive_entry_set_mtime(entry.get(), when, 0);
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        return archiveError(writer, path);
    // The call returns the number of bytes taken or a negative code, so a short write counts as a
    // failure too.
    if (!data.isEmpty() && archive_write_data(writer, data.constData(), size_t(data.size())) != data.size())
        return archiveError(writer, path);
    return {};
}

VoidResult writeArchive(int fd, const QString &base, const QVXSupportFileContents &contents)
{
    std::unique_ptr<archive, ArchiveDeleter> writer(archive_write_new());
    if (archive_write_add_filter_gzip(writer.get()) != ARCHIVE_OK || archive_write_set_format_pax_restricted(writer.get()) != ARCHIVE_OK
        || archive_write_open_fd(writer.get(), fd) != ARCHIVE_OK)
        return archiveError(writer.get(), base);
    const time_t now = std::time(nullptr);
    {
        std::unique_ptr<archive_entry, EntryDeleter> folder(archive_entry_new());
        archive_entry_update_pathname_utf8(folder.get(), (base + QLatin1Char('/')).toUtf8().constData());
        archive_entry_set_filetype(folder.get(), AE_IFDIR);
        archive_entry_set_perm(folder.get(), 0700);
        archive_entry_set_mtime(folder.get(), now, 0);
        if (archive_write_header(writer.get(), folder.get()) != ARCHIVE_OK)
            return archiveError(writer.get(), base);
    }
    // The contents are const, so the missing items are copied into a list of our own that can also
    // take the names refused below.
    QVXSupportFileContents listed;
    for (const QVXSupportFileContents::Missing &missing : contents.missing())
        listed.notCollected(missing.name, missing.reason);
    for (const QVXSupportFileContents::Entry &entry : contents.entries()) {
        // The list's own name is reserved: an entry using it would stand in the archive twice once
        // the list is written.
        if (!isSafeEntryName(entry.name) || entry.name == QVXSupportFileContents::NotCollectedName) {
            listed.notCollected(entry.name, QStringLiteral("not a name an archive entry may have"));
            continue;
        }
        if (const VoidResult written = writeEntry(writer.get(), base + QLatin1Char('/') + entry.name, entry.data, now); !written.ok())
            return written;
    }
    // Written last, when refused names are known as well; with nothing missing there is no such
    // entry.
    if (const QByteArray missing = listed.notCollectedText(); !missing.isEmpty()) {
        if (const VoidResult written =
                writeEntry(writer.get(), base + QLatin1Char('/') + QVXSupportFileContents::NotCollectedName, missing, now);
            !written.ok())
            return written;
    }
    // Closing flushes the compressor and writes the end of the archive, so it can still fail, for
    // example on a full disk. Leaving it to the deleter would lose that error. The descriptor
    // stays open for the caller's fsync().
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return archiveError(writer.get(), base);
    return {};
}

// Never over a file that appeared meanwhile. A file system that cannot rename
// without replacing (NFS, where home folders often are) takes a hard link, which
// never replaces either.
bool nameWithoutReplacing(const QByteArray &temporary, const QByteArray &path)
{
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL means the file system does not know the flag, ENOSYS that the kernel lacks the call.
    // With another error, such as EEXIST, errno stays as it is for write() to report.
    if ((errno != EINVAL && errno != ENOSYS) || ::link(temporary.constData(), path.constData()) != 0)
        return false;
    ::unlink(temporary.constData());
    return true;
}

} // namespace

QString destinationFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

QString baseName(const QString &name, const QDateTime &when)
{
    return name + QLatin1Char(' ') + when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

QString freePath(const QString &folder, const QString &base)
{
    QString path = folder + QLatin1Char('/') + base + QStringLiteral(".tar.gz");
    // exists() follows links and is false for a dangling one, hence the second test. With
    // "X.tar.gz" and "X 2.tar.gz" taken, the result is "X 3.tar.gz". The name is not reserved;
    // write() fails if it is taken meanwhile.
    for (int number = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++number)
        path = folder + QLatin1Char('/') + base + QStringLiteral(" %1.tar.gz").arg(number);
    return path;
}

VoidResult write(const QString &path, const QString &base, const QVXSupportFileContents &contents)
{
    const QFileInfo target(path);
    // In the target's own folder, since neither a rename nor a hard link crosses file systems.
    // "X.tar.gz" becomes something like ".X.tar.gz.1a2b3c4d".
    const QString temporary = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.')
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return posixError(errno, QStringLiteral("Cannot create %1").arg(temporary));
    VoidResult written = writeArchive(fd, base, contents);
    // Synced before the rename, so that the final name does not appear ahead of data still waiting
    // to reach the disk.
    if (written.ok() && ::fsync(fd) != 0)
        written = posixError(errno, QStringLiteral("Cannot write %1").arg(temporary));
    ::close(fd);
    if (written.ok() && !nameWithoutReplacing(temporaryName, QFile::encodeName(path)))
        written = posixError(errno, QStringLiteral("Cannot name the support file %1").arg(path));
    if (!written.ok())
        ::unlink(temporaryName.constData());
    return written;
}

} // namespace QVXSupportFileArchive
