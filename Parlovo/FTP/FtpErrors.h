#pragma once

#include <QString>

// Errors of the storage client: the code is libcurl's result code (errno for a
// local file that cannot be written, in the POSIX domain).
inline const QString QVXCurlDomain = QStringLiteral("QVXCurlDomain");
// User-info key: the URL the operation worked on (never with a password).
inline const QString QVXUrlString = QStringLiteral("QVXUrlString");
// User-info key of a refused deletion: the names the box would not delete (QStringList).
inline const QString QVXFtpRefusedFilesKey = QStringLiteral("QVXFtpRefusedFiles");
