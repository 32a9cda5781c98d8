#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// File handling for a backend that runs as root among folders other accounts
// may write: nothing here follows a symlink or opens anything but what it expects.
namespace BackendFiles {

// Owns a file descriptor and closes it.
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor &&other) noexcept : m_fd(other.release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release();

private:
    int m_fd = -1;
};

// Opens a regular file for reading; a symlink, folder or device is refused.
Result<FileDescriptor> openRegularFile(const QString &path);
Result<QByteArray> readRegularFile(const QString &path);

// Opens a folder (never through a symlink at its last component).
Result<FileDescriptor> openFolder(const QString &path);

// A real folder (not a symlink) owned by the effective user that nobody else may write.
VoidResult checkPrivateFolder(const QString &path);

// Copies everything from `from` (read to its end) to `to`.
VoidResult copyContents(int from, int to);

// Copies everything from `from` into a new file (mode 0600, never through a
// symlink), given to `owner` and `group` before anything is written when they
// are not -1.
VoidResult copyToNewFile(int from, const QString &path, uid_t owner = uid_t(-1), gid_t group = gid_t(-1));

// Whether the file begins like a TIFF file ("II*\0" or "MM\0*").
bool isTiffFile(const QString &path);

// Creates a new file in `folder` with a hidden, unused name beginning with `prefix`,
// exclusively and never through a symlink; `name` receives the name chosen.
Result<FileDescriptor> createHiddenFileAt(int folder, const QByteArray &prefix, mode_t mode, QByteArray &name);

} // namespace BackendFiles
