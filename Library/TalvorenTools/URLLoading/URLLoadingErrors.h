#pragma once

#include "Platform/QVXError.h"

#include <QUrl>

// userInfo keys of URL-loading errors. The failing URL may carry a session id
// in its query: it stays in userInfo and never enters the description.
inline const QString QVXURLErrorFailingURLKey = QStringLiteral("NSErrorFailingURLKey");
inline const QString QVXURLErrorStatusCodeKey = QStringLiteral("QVXURLErrorStatusCode");
inline const QString QVXURLErrorUnderlyingTextKey = QStringLiteral("QVXURLErrorUnderlyingText");

// The one place where transfer failures become the URL error codes callers test for.
namespace URLLoadingErrors {

QVXError make(QVXURLErrorCode code, const QUrl &url, const QString &underlying = {}, QVariantMap userInfo = {});
// A libcurl result code (CURLcode) with libcurl's own detail text.
QVXError fromCurl(int curlCode, const QUrl &url, const QString &detail);

} // namespace URLLoadingErrors
