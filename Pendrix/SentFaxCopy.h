#pragma once

#include <QDateTime>
#include <QString>

// The sent-fax copy filter: writes the job data it is given, unchanged, into a
// file in the sent-fax folder of the account it runs as, and passes the same
// bytes on to standard output, so that naming it anywhere in a chain of
// filters never changes what the next filter or the backend receives.
//
// Under CUPS a filter runs as CUPS's own account (lp on Debian), not as the
// user who printed, so the copy lands in that account's folder.
namespace SentFaxCopy {

// NAME_MAX of the file systems the folder lives on.
inline constexpr qsizetype MaxFileNameBytes = 255;

// "parlovo Suite/Sent Faxes" in the user's data folder; in the temporary folder
// when the account has no home. Not created here.
QString outputFolder();

// "<user>_Job_<job>_<title> - <date>.pdf" with the date as
// "2010-03-01 14:05:07 +0100". "/" in user, job and title becomes "_" and
// control characters become blanks; the title is shortened (never inside a
// character) so the name fits MaxFileNameBytes. Empty when even without a
// title the name would not fit.
QString outputFileName(const QString &user, const QString &jobID, const QString &title, const QDateTime &now);

// The whole filter: arguments as CUPS gives them (program, job, user, title,
// copies, options[, file]); returns the exit status. The data comes from the
// named file, else from `input`, and is copied to the file and to `output`;
// other forms do nothing.
int run(int argc, const char *const *argv, int input, int output);

} // namespace SentFaxCopy
