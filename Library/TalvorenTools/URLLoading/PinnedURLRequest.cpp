/*
 * Checks a plain http request and returns a copy whose URL names a resolved address instead of the
 * host, or the error that prevented it.
 */
#include "Library/TalvorenTools/URLLoading/PinnedURLRequest.h"

#include "Library/TalvorenTools/URLLoading/URLLoadingErrors.h"
#include "Platform/NetworkTargets.h"

Result<URLRequest> pinnedURLRequest(const URLRequest &request)
{
    const QUrl &url = request.url;
    if (!url.isValid() || url.host().isEmpty())
        return URLLoadingErrors::make(QVXURLErrorBadURL, url);
    if (url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty())
        return URLLoadingErrors::make(QVXURLErrorUnsupportedURL, url);
    const Result<QHostAddress> address = NetworkTargets::resolveFirst(url.host());
    if (!address.ok())
        return address.error();
    URLRequest pinned = request;
    // Only the host changes; the port, path and query of the URL remain.
    pinned.url.setHost(address->toString());
    return pinned;
}
