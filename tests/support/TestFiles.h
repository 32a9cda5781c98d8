#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Files that tests lay out and look at.
namespace TestFiles {

// Writes `content` to `path`, making its folder, and gives it `mode` (not the umask's).
void write(const QString &path, const QByteArray &content, mode_t mode = 0644);
// What the file holds; "(none)" when it cannot be read.
QByteArray read(const QString &path);

} // namespace TestFiles
