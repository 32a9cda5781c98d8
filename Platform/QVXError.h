#pragma once

#include <QString>
#include <QVariantMap>

// A failure as the suite reports it: a domain, a code and a text for the user.
// Extra facts (a key path, the underlying cause) travel in userInfo.
class QVXError
{
public:
    QVXError() = default;
    QVXError(QString domain, int code, QString localizedDescription, QVariantMap userInfo = {});

    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString &localizedDescription() const { return m_description; }
    const QVariantMap &userInfo() const { return m_userInfo; }
    QVariant userInfoValue(const QString &key) const { return m_userInfo.value(key); }

    bool is(const QString &domain, int code) const { return m_domain == domain && m_code == code; }

    // "Domain code: description", for log lines.
    QString toString() const;

private:
    QString m_domain;
    int m_code = 0;
    QString m_description;
    QVariantMap m_userInfo;
};

// Domains shared by Platform services.
inline const QString QVXPlatformErrorDomain = QStringLiteral("QVXPlatformErrorDomain");
inline const QString QVXPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
inline const QString QVXURLErrorDomain = QStringLiteral("NSURLErrorDomain");

// The URL-loading codes callers test for.
enum QVXURLErrorCode {
    QVXURLErrorUnknown = -1,
    QVXURLErrorBadURL = -1000,
    QVXURLErrorTimedOut = -1001,
    QVXURLErrorUnsupportedURL = -1002,
    QVXURLErrorCannotFindHost = -1003,
    QVXURLErrorCannotConnectToHost = -1004,
    QVXURLErrorNetworkConnectionLost = -1005,
    QVXURLErrorHTTPTooManyRedirects = -1007,
    QVXURLErrorBadServerResponse = -1011,
    QVXURLErrorUserCancelledAuthentication = -1012,
    QVXURLErrorUserAuthenticationRequired = -1013,
    QVXURLErrorZeroByteResource = -1014,
    QVXURLErrorDataLengthExceedsMaximum = -1103,
    QVXURLErrorSecureConnectionFailed = -1200,
};

// Codes of QVXPlatformErrorDomain.
enum QVXPlatformErrorCode {
    QVXPlatformErrorDestinationRefused = 1,
    QVXPlatformErrorHostNotFound = 2,
    QVXPlatformErrorEncodingUnknown = 3,
    QVXPlatformErrorNotRepresentable = 4,
    QVXPlatformErrorMalformedInput = 5,
    QVXPlatformErrorFileSystem = 6,
};

QVXError posixError(int errnoValue, const QString &context);
