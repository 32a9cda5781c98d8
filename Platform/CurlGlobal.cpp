/*
 * Runs libcurl's global set-up once per process, after OpenSSL's; concurrent first callers wait
 * until it has finished, and a failure is logged but not retried.
 */
#include "Platform/CurlGlobal.h"

#include "Platform/Log.h"
#include "Platform/OpenSSLGlobal.h"

#include <curl/curl.h>

#include <mutex>

namespace CurlGlobal {

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OpenSSLGlobal::ensureInitialised();
        const CURLcode status = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (status != CURLE_OK)
            Log::error(QStringLiteral("Curl"), QStringLiteral("curl_global_init failed: %1")
                                                   .arg(QString::fromUtf8(curl_easy_strerror(status))));
    });
}

} // namespace CurlGlobal
