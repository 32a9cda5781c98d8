#pragma once

#include "Platform/Result.h"

#include <QString>

inline const QString QVXListViewErrorDomain = QStringLiteral("de.wexmure.parlovoSuite.ListView");
enum QVXListViewErrorCode {
    QVXListViewErrorNoFile = 1,         // the entry's file is missing
    QVXListViewErrorOwnFile = 2,        // the destination is the entry's file itself
    QVXListViewErrorFolderInTheWay = 3, // a folder stands where the file would go
    QVXListViewErrorNotWritten = 4,     // the copy could not be written
};

// Copies an entry's file out to where the user chose. Into `destination` under
// the file's own name when that is a folder, else onto `destination` itself. A
// file already there is replaced only once the copy is complete (it is
// written beside it under a temporary name and renamed over it), so a failed
// copy leaves it as it was; a folder is never replaced, and the entry's own
// file is refused as destination. Answers the name written.
namespace QVXListFileCopy {

Result<QString> copyOut(const QString &source, const QString &destination);

} // namespace QVXListFileCopy
