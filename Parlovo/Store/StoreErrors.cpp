/*
 * Turns a store error code, a path and an optional detail into a QVXError with a localized
 * description.
 */
#include "Parlovo/Store/StoreErrors.h"

#include "Platform/Localized.h"

namespace {

QString descriptionKey(QVXStoreErrorCode code)
{
    switch (code) {
    case QVXStoreErrorNotAStore:
        return QStringLiteral("StoreErrorNotAStore");
    case QVXStoreErrorDamaged:
        return QStringLiteral("StoreErrorDamaged");
    case QVXStoreErrorNewerSchema:
        return QStringLiteral("StoreErrorNewerSchema");
    case QVXStoreErrorCannotOpen:
        return QStringLiteral("StoreErrorCannotOpen");
    case QVXStoreErrorSaveFailed:
        return QStringLiteral("StoreErrorSaveFailed");
    case QVXStoreErrorFetchFailed:
        return QStringLiteral("StoreErrorFetchFailed");
    case QVXStoreErrorWriteFailed:
        // Shares the final return, so a number outside the enum also gets the write-failed text.
        break;
    }
    return QStringLiteral("StoreErrorWriteFailed");
}

} // namespace

// The detail is appended untranslated: "disk full" adds " (disk full)", an empty one adds nothing.
// The path goes into both text and userInfo.
QVXError storeError(QVXStoreErrorCode code, const QString &path, const QString &detail)
{
    QString description = Localized::format(descriptionKey(code), {path});
    if (!detail.isEmpty())
        description += QStringLiteral(" (%1)").arg(detail);
    return QVXError(QVXStoreErrorDomain, code, description, {{QVXStoreFilePathKey, path}});
}
