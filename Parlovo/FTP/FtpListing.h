#pragma once

#include "Parlovo/FTP/RemoteFile.h"

#include <QByteArray>
#include <QList>

namespace FtpListing {

// The entries of a LIST answer. Lines end at CR or LF; each line is read as UTF-8,
// or as ISO Latin 1 when it is not valid UTF-8. Lines that are no entry ("total",
// empty) are skipped, and so are names that could not stand as one local path
// component ("." and "..", names with "/" or NUL).
QList<RemoteFile> parse(const QByteArray &listing, const QString &url, qint64 serverNow);

} // namespace FtpListing
