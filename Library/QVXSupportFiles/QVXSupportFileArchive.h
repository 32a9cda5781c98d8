#pragma once

#include "Library/QVXSupportFiles/QVXSupportFileContents.h"
#include "Platform/Result.h"

#include <QDateTime>
#include <QString>

// Support files as the user hands them over: one gzipped tar archive whose
// entries lie in a folder of the archive's name, with not-collected.txt listing
// what is missing and why.
namespace QVXSupportFileArchive {

// The user's desktop folder, else the home folder.
QString destinationFolder();
// "<name> <date>" ("parlovo Support 2026-12-27 08.15.00").
QString baseName(const QString &name, const QDateTime &when);
// "<folder>/<base>.tar.gz", or with " 2", " 3" … before ".tar.gz" when that is taken.
QString freePath(const QString &folder, const QString &base);

// Writes the archive at `path` as a new file of mode 0600, never over an
// existing one: under a hidden name first, renamed once complete. Nothing is left
// when it fails.
VoidResult write(const QString &path, const QString &base, const QVXSupportFileContents &contents);

} // namespace QVXSupportFileArchive
