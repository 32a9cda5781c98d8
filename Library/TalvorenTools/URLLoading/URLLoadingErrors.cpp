/*
 * Builds the QVXError values that report a failed URL load. A libcurl result enters through
 * fromCurl, which reduces it to one of the domain's codes and passes it to make. Callers that
 * already have such a code go to make directly. There the code's fixed sentence, the optional
 * underlying text and the userInfo entries are joined into one error. The functions keep no state.
 */
#include "Library/TalvorenTools/URLLoading/URLLoadingErrors.h"

#include <curl/curl.h>

namespace URLLoadingErrors {
namespace {

QString describe(QVXURLErrorCode code)
{
    switch (code) {
    case QVXURLErrorBadURL: return QStringLiteral("The URL is not valid.");
    case QVXURLErrorTimedOut: return QStringLiteral("The request timed out.");
    case QVXURLErrorUnsupportedURL: return QStringLiteral("The URL is not supported.");
    case QVXURLErrorCannotFindHost: return QStringLiteral("A server with the specified host name could not be found.");
    case QVXURLErrorCannotConnectToHost: return QStringLiteral("Could not connect to the server.");
    case QVXURLErrorNetworkConnectionLost: return QStringLiteral("The network connection was lost.");
    case QVXURLErrorHTTPTooManyRedirects: return QStringLiteral("Too many HTTP redirects.");
    case QVXURLErrorBadServerResponse: return QStringLiteral("The server answered with an error and no content.");
    case QVXURLErrorUserCancelledAuthentication: return QStringLiteral("The server refused the credential (user cancelled authentication).");
    case QVXURLErrorUserAuthenticationRequired: return QStringLiteral("The server requires authentication.");
    case QVXURLErrorZeroByteResource: return QStringLiteral("The server sent no data.");
    case QVXURLErrorDataLengthExceedsMaximum: return QStringLiteral("The answer is larger than allowed.");
    case QVXURLErrorSecureConnectionFailed: return QStringLiteral("A secure connection to the server could not be made.");
    // A code without a sentence of its own leaves the switch and gets the general text below.
    case QVXURLErrorUnknown: break;
    }
    return QStringLiteral("The request failed.");
}

// Many libcurl results share one code, so the exact cause survives only in the text that fromCurl
// adds.
QVXURLErrorCode codeForCurl(int curlCode)
{
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT: return QVXURLErrorTimedOut;
    case CURLE_URL_MALFORMAT: return QVXURLErrorBadURL;
    case CURLE_UNSUPPORTED_PROTOCOL: return QVXURLErrorUnsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return QVXURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return QVXURLErrorCannotConnectToHost;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return QVXURLErrorNetworkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS: return QVXURLErrorHTTPTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return QVXURLErrorBadServerResponse;
    case CURLE_FILESIZE_EXCEEDED: return QVXURLErrorDataLengthExceedsMaximum;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return QVXURLErrorSecureConnectionFailed;
    // CURLE_OUT_OF_MEMORY, for example, ends here.
    default: return QVXURLErrorUnknown;
    }
}

} // namespace

// The underlying text becomes part of the description, so callers must keep the failing URL out of
// it. A timeout with "(no answer)" reads "The request timed out. (no answer)".
QVXError make(QVXURLErrorCode code, const QUrl &url, const QString &underlying, QVariantMap userInfo)
{
    // Inserting replaces an entry of the same key that the caller passed in userInfo.
    userInfo.insert(QVXURLErrorFailingURLKey, url);
    QString description = describe(code);
    if (!underlying.isEmpty()) {
        userInfo.insert(QVXURLErrorUnderlyingTextKey, underlying);
        description += QLatin1Char(' ') + underlying;
    }
    return QVXError(QVXURLErrorDomain, code, description, userInfo);
}

QVXError fromCurl(int curlCode, const QUrl &url, const QString &detail)
{
    // Without a detail text, libcurl's general sentence for the result stands in, so the
    // parentheses are not left empty.
    const QString text = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(curlCode))) : detail;
    return make(codeForCurl(curlCode), url, QStringLiteral("(%1)").arg(text));
}

} // namespace URLLoadingErrors
