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

// Creates a new file in `folder` with a hidden, unused name beginning with `prefix`,
// exclusively and never through a symlink; `name` receives the name chosen.
Result<FileDescriptor> createHiddenFileAt(int folder, const QByteArray &prefix, mode_t mode, QByteArray &name);

} // namespace BackendFiles
