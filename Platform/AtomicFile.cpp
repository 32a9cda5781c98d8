/*
 * Replaces a file by preparing a complete temporary one and renaming it over the target. The order
 * of steps matters: mode and flush come before the rename, because the rename is what makes the
 * new file visible. A failure after the temporary file exists removes it again and leaves the
 * target as it was.
 */
#include "Platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

VoidResult write(const QString &path, const QByteArray &contents, mode_t mode)
{
    const QFileInfo target(path);
    if (!target.isAbsolute())
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                        QStringLiteral("Not an absolute file path: \"%1\"").arg(path));
    // The same directory means the same file system, which rename needs. mkostemp fills in the X's
    // within this buffer, so it later holds the real name.
    QByteArray temporary = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                                             + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return posixError(errno, QStringLiteral("Cannot create a temporary file for \"%1\"").arg(path));

    auto fail = [&](const QString &what) {
        // Saved first, because close and unlink may overwrite errno.
        const int saved = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        return VoidResult(posixError(saved, QStringLiteral("%1 \"%2\"").arg(what, path)));
    };

    const char *data = contents.constData();
    qsizetype left = contents.size();
    while (left > 0) {
        // A write may take only part of the data, so the loop goes on from where it stopped.
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("Cannot write"));
        }
        data += written;
        left -= written;
    }
    // mkostemp creates the file for its owner alone; fchmod sets exactly `mode`, whatever the
    // umask.
    if (::fchmod(fd, mode) != 0)
        return fail(QStringLiteral("Cannot set the mode of"));
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("Cannot flush"));
    // `fail` is not used from here on, since it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int saved = errno;
        ::unlink(temporary.constData());
        return posixError(saved, QStringLiteral("Cannot close \"%1\"").arg(path));
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int saved = errno;
        ::unlink(temporary.constData());
        return posixError(saved, QStringLiteral("Cannot replace \"%1\"").arg(path));
    }
    return {};
}

} // namespace AtomicFile
