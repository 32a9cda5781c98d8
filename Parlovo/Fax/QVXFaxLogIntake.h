#pragma once

#include "Platform/Result.h"

#include <QByteArrayView>
#include <QString>

// Copies the user's lines of the shared fax log into the user's own copy of
// the log, which the fax log window reads; the copy only grows, and keeps
// lines the shared log has long rotated away.
namespace QVXFaxLogIntake {

// The log's file name, in the shared fax folder and in the user's fax folder.
inline const QString logFileName = QStringLiteral("wexmurefax.log");

// The line is the user's: split at every blank it has more than 5 fields,
// and field 4 (from 0) is `userField` (the account name as the backend writes
// it into the log).
bool isLineOf(QByteArrayView line, QByteArrayView userField);

// Appends to `userCopy` every complete line (one that ends in "\n") of
// `sharedLog` that is `accountName`'s and that the copy does not hold yet; the
// copy is written anew (0600, atomically) only when a line was added. The
// number of lines added. A missing shared log adds nothing; a missing copy is
// begun afresh. A copy that exists but cannot be read is left alone (it may
// hold lines the shared log has lost) and the failure is returned, as is a
// shared log that cannot be read.
Result<int> copyUserLines(const QString &sharedLog, const QString &userCopy, const QString &accountName);

} // namespace QVXFaxLogIntake
