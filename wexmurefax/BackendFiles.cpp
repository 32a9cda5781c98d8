/*
 * Wraps the POSIX file calls so that failures come back as results with a message and descriptors
 * are closed on early returns. Reading a whole file and testing for TIFF both go through
 * openRegularFile, which examines the descriptor it has opened. Copies share copyContents, which
 * leaves both descriptors open for its caller. New files are created exclusively, so an existing
 * file is never overwritten.
 */
#include "wexmurefax/BackendFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BackendFiles {
namespace {

QVXError fileError(const QString &text)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem, text);
}

} // namespace

FileDescriptor::~FileDescriptor()
{
    // A negative value marks an empty or moved-from object, which has nothing to close.
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    // Without this test, assigning an object to itself would close its descriptor and then keep
    // the dead number. The old descriptor is closed before the new one is taken over.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

// Hands the descriptor to the caller, who must close it; the object is empty afterwards.
int FileDescriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

Result<FileDescriptor> openRegularFile(const QString &path)
{
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return posixError(errno, QStringLiteral("Cannot open \"%1\"").arg(path));
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file examined is the file read later
    // even if the name is replaced in between.
    if (::fstat(fd.get(), &info) != 0)
        return posixError(errno, QStringLiteral("Cannot examine \"%1\"").arg(path));
    if (!S_ISREG(info.st_mode))
        return fileError(QStringLiteral("\"%1\" is not a regular file").arg(path));
    // O_NONBLOCK only kept a FIFO from blocking the open.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Result<QByteArray> readRegularFile(const QString &path)
{
    Result<FileDescriptor> fd = openRegularFile(path);
    if (!fd.ok())
        return fd.error();
    QByteArray contents;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd->get(), buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before any data came, so it is simply repeated.
            if (errno == EINTR)
                continue;
            return posixError(errno, QStringLiteral("Cannot read \"%1\"").arg(path));
        }
        // Zero is the end of the file. An empty file therefore gives an empty array, not an error.
        if (got == 0)
            return contents;
        contents.append(buffer, got);
    }
}

Result<FileDescriptor> openFolder(const QString &path)
{
    FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return posixError(errno, QStringLiteral("Cannot open the folder \"%1\"").arg(path));
    return fd;
}

VoidResult checkPrivateFolder(const QString &path)
{
    struct stat info {};
    // lstat describes a symlink itself, so a link to a folder fails the folder test below, which
    // stat would let through.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return posixError(errno, QStringLiteral("Cannot examine \"%1\"").arg(path));
    if (!S_ISDIR(info.st_mode))
        return fileError(QStringLiteral("\"%1\" is not a folder").arg(path));
    if (info.st_uid != ::geteuid())
        return fileError(QStringLiteral("\"%1\" belongs to another account").arg(path));
    // Mode 0755 passes; 0775 and 0777 are refused for their group or world write bit.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return fileError(QStringLiteral("\"%1\" may be written by other accounts").arg(path));
    return {};
}

VoidResult copyContents(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return posixError(errno, QStringLiteral("Cannot read"));
        }
        if (got == 0)
            return {};
        const char *data = buffer;
        ssize_t left = got;
        // write may take less than it was given. If 40000 of 65536 bytes went out, the next round
        // writes the remaining 25536 from where it stopped.
        while (left > 0) {
            const ssize_t written = ::write(to, data, static_cast<size_t>(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return posixError(errno, QStringLiteral("Cannot write"));
            }
            data += written;
            left -= written;
        }
    }
}

VoidResult copyToNewFile(int from, const QString &path, uid_t owner, gid_t group)
{
    FileDescriptor to(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to.isValid())
        return posixError(errno, QStringLiteral("Cannot create \"%1\"").arg(path));
    // fchown leaves an id of -1 as it is, so the owner or the group can be given alone; with both
    // at -1 the call is skipped.
    if ((owner != uid_t(-1) || group != gid_t(-1)) && ::fchown(to.get(), owner, group) != 0)
        return posixError(errno, QStringLiteral("Cannot give \"%1\" to its owner").arg(path));
    if (const VoidResult copied = copyContents(from, to.get()); !copied.ok())
        return copied;
    // Some file systems report a failed write only on closing, so the result counts. release()
    // comes first to keep the destructor from closing the same number again.
    if (::close(to.release()) != 0)
        return posixError(errno, QStringLiteral("Cannot write \"%1\"").arg(path));
    return {};
}

bool isTiffFile(const QString &path)
{
    const Result<FileDescriptor> file = openRegularFile(path);
    if (!file.ok())
        return false;
    char head[4];
    // A file shorter than four bytes and a failed read both count as not TIFF.
    if (::read(file->get(), head, sizeof head) != sizeof head)
        return false;
    // The length is passed because the signature contains a zero byte, at which a plain C string
    // would end.
    const QByteArray magic(head, sizeof head);
    return magic == QByteArrayLiteral("II*\0") || magic == QByteArrayLiteral("MM\0*");
}

Result<FileDescriptor> createHiddenFileAt(int folder, const QByteArray &prefix, mode_t mode, QByteArray &name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = "." + prefix;
        // sizeof counts the closing zero of the string: 63 less 1 leaves 62, so the index runs
        // from 0 to 61 and never picks the zero.
        for (int i = 0; i < 10; ++i)
            candidate.append(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
        // Works relative to the open folder, so the file lands there even if the folder's path
        // changes meanwhile. O_EXCL tests the name and creates the file in one step.
        FileDescriptor fd(::openat(folder, candidate.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.isValid()) {
            name = candidate;
            return fd;
        }
        // Only a name already taken is worth another try; other errors would come back with any
        // name. `name` is left untouched on failure.
        if (errno != EEXIST)
            return posixError(errno, QStringLiteral("Cannot create a temporary file"));
    }
    return fileError(QStringLiteral("No free temporary file name"));
}

} // namespace BackendFiles
