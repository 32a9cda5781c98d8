/*
 * Carries an error's domain, code and texts as one value, and builds such a value from an errno.
 */
#include "Platform/QVXError.h"

#include <cstring>

QVXError::QVXError(QString domain, int code, QString localizedDescription, QVariantMap userInfo)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_description(std::move(localizedDescription))
    , m_userInfo(std::move(userInfo))
{
}

QString QVXError::toString() const
{
    return QStringLiteral("%1 %2: %3").arg(m_domain).arg(m_code).arg(m_description);
}

QVXError posixError(int errnoValue, const QString &context)
{
    // Both texts go in through one arg call, so a "%2" inside the context is not taken for a
    // placeholder.
    return QVXError(QVXPOSIXErrorDomain, errnoValue,
                    QStringLiteral("%1: %2").arg(context, QString::fromLocal8Bit(std::strerror(errnoValue))));
}
