#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace AtomicFile {

// Writes `contents` to a hidden temporary file beside `path` (created exclusively,
// never through a symlink), gives it `mode`, flushes it to disk and renames it
// over `path`, so a reader sees the old file or the whole new one.
VoidResult write(const QString &path, const QByteArray &contents, mode_t mode);

} // namespace AtomicFile
