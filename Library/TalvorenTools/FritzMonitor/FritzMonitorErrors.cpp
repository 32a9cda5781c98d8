/*
 * Decides whether an error of the call monitor's stream means that the network or the box is
 * unreachable, and if so wraps it in an error with a localized explanation and choices for the
 * user. Other errors pass through unchanged.
 */
#include "Library/TalvorenTools/FritzMonitor/FritzMonitorErrors.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Platform/Localized.h"

#include <QStringList>

#include <cerrno>

namespace FritzMonitorErrors {

bool isNetworkCondition(const QVXError &error)
{
    // The codes below are errno values and mean something only in the POSIX domain; the same
    // number in another domain must not match.
    if (error.domain() != QVXPOSIXErrorDomain)
        return false;
    switch (error.code()) {
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOBUFS:
    case EISCONN:
    case ENOTCONN:
    case ESHUTDOWN:
    case ETOOMANYREFS:
    case ETIMEDOUT:
    case ECONNREFUSED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return true;
    default:
        return false;
    }
}

QVXError errorToPresent(const QVXError &streamError)
{
    if (!isNetworkCondition(streamError))
        return streamError;
    // The position of an option is its index, so reordering this list changes which choice an
    // index stands for.
    const QStringList options = {
        Localized::string(QStringLiteral("Restart Monitor")),
        Localized::string(QStringLiteral("Switch off monitor")),
        Localized::string(QStringLiteral("Ignore")),
    };
    return QVXError(QVXFritzMonitorErrorDomain, QVXFritzMonitorConnectionFailedError,
                    Localized::string(QStringLiteral("MonitorFailureDescription")),
                    {
                        {QVXErrorLocalizedRecoverySuggestionKey,
                         Localized::string(QStringLiteral("MonitorFailureRecoverySuggestion"))},
                        {QVXErrorLocalizedRecoveryOptionsKey, options},
                        {QVXErrorUnderlyingErrorKey, QVariant::fromValue(streamError)},
                    });
}

} // namespace FritzMonitorErrors
