#pragma once

#include "Parlovo/Fax/FaxLogItems.h"
#include "Platform/Result.h"

class StoreContext;

inline const QString FaxLogSentFaxErrorDomain = QStringLiteral("FaxLogSentFaxErrorDomain");
enum FaxLogSentFaxErrorCode {
    FaxLogSentFaxNoEntry = 1,  // the store has no sent fax of the job
    FaxLogSentFaxNoFile = 2,   // its PDF is not in "Sent Faxes"
};

// Where the PDF of a job of the fax log is: the store's fax entry of the
// user's job (user and job number as the archived copy's name writes them,
// so "john_doe" is "john-doe"), its file in "Sent Faxes".
namespace FaxLogSentFax {

Result<QString> pathFor(StoreContext &store, const FaxJob &job);

} // namespace FaxLogSentFax
