/*
 * Wraps a TR-064 code, description and userInfo into a QVXError under QVXTR064ErrorDomain.
 */
#include "Parlovo/TR064/TR064Errors.h"

QVXError tr064Error(QVXTR064ErrorCode code, const QString &description, QVariantMap userInfo)
{
    return QVXError(QVXTR064ErrorDomain, code, description, std::move(userInfo));
}
