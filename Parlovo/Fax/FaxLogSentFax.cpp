/*
 * Finds a job's PDF in two steps, the store's entry and then the file it names, and reports which
 * step failed.
 */
#include "Parlovo/Fax/FaxLogSentFax.h"

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/Store/ListEntry.h"
#include "Platform/Localized.h"
#include "Platform/Paths.h"
#include "wexmurefax/FaxRecordText.h"

#include <QFileInfo>

namespace FaxLogSentFax {

Result<QString> pathFor(StoreContext &store, const FaxJob &job)
{
    // Both failures show this same text; only the error code tells them apart.
    const QVXError notFound(FaxLogSentFaxErrorDomain, FaxLogSentFaxNoEntry, Localized::string(QStringLiteral("FileNotFound")));
    const std::optional<FaxListEntry> entry = FaxListEntry::withUserIdJobId(
        store, FaxRecordText::asNameField(job.uid), FaxRecordText::asNameField(job.jobNumber()));
    const std::optional<QString> folder = QVXFritzDataManager::basePathForSentFaxes();
    if (!entry || !folder)
        return notFound;
    const QString fileName = entry->fileName();
    const QString path = *folder + QLatin1Char('/') + fileName;
    // An entry is not enough: a name that is no plain component, or no regular file at the path,
    // ends in the second code.
    if (!Paths::isPlainComponent(fileName) || !QFileInfo(path).isFile())
        return QVXError(FaxLogSentFaxErrorDomain, FaxLogSentFaxNoFile, notFound.localizedDescription());
    return path;
}

} // namespace FaxLogSentFax
