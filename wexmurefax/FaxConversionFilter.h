#pragma once

#include "wexmurefax/FaxPageFormat.h"

#include <QString>
#include <QStringList>

// The fax queue's conversion filter (parlovo-faxfilter): turns the PDF or TIFF
// CUPS gives it into the one-dimensional G3 TIFF pages (1,728 pixels wide, at
// the job's resolution) that efix in the backend reads, every page of it.
// Copies are left to the backend.
namespace FaxConversionFilter {

inline const QString GhostscriptProgram = QStringLiteral("/usr/bin/gs");
inline const QString TiffcpProgram = QStringLiteral("/usr/bin/tiffcp");
inline const QString Tiff2pdfProgram = QStringLiteral("/usr/bin/tiff2pdf");
inline constexpr uint32_t FaxPageWidth = 1728;
inline constexpr char DebugPrefix[] = "DEBUG: parlovo-faxfilter: ";

// Ghostscript's arguments for one document.
QStringList ghostscriptArguments(const FaxPageFormat &format, const QString &input, const QString &output);

// The whole filter: arguments as CUPS gives them (program, job, user, title,
// copies, options[, file]); the document from the file or from `input`, the
// pages to `output`. Returns the exit status.
int run(int argc, const char *const *argv, int input, int output);

// Asks a running conversion to stop (safe in a signal handler).
void requestStop();

} // namespace FaxConversionFilter
