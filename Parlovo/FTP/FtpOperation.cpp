/*
 * Holds what the storage requests share: the libcurl handle, its basic options, the target address
 * and the way back to the delegate. A subclass's main() calls setCurlBasicSettings(), then
 * setTarget() and perform() for each transfer, and reports through performDelegate(). Cancelling
 * works through a shared flag that libcurl's progress callback reads during a transfer.
 */
#include "Parlovo/FTP/FtpOperation.h"

#include "Platform/NetworkTargets.h"

#include <curl/curl.h>

namespace {

// Called by libcurl while a transfer runs: a non-zero answer ends it.
int abortWhenCancelled(void *cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic_bool *>(cancelled)->load() ? 1 : 0;
}

// Rounds up to whole seconds and gives at least 1, because libcurl takes 0 as "no limit" or "use
// the default": 1500 ms becomes 2, 0 ms becomes 1.
long seconds(std::chrono::milliseconds duration)
{
    return static_cast<long>(std::max<std::chrono::milliseconds::rep>(1, (duration.count() + 999) / 1000));
}

} // namespace

FtpOperation::FtpOperation(CURL *handle, const QString &password, int tag, Context context,
                           std::weak_ptr<const void> delegateLifetime)
    : m_handle(handle), m_password(password), m_tag(tag), m_context(std::move(context)),
      m_delegateLifetime(std::move(delegateLifetime))
{
}

FtpOperation::~FtpOperation()
{
    // The operation owns the handle. It goes before the resolve list, which libcurl uses without
    // copying.
    if (m_handle)
        curl_easy_cleanup(m_handle);
    curl_slist_free_all(m_resolve);
}

bool FtpOperation::isCancelled() const
{
    return m_context.cancelled && m_context.cancelled->load();
}

void FtpOperation::setCurlBasicSettings()
{
    if (!m_handle)
        return;
    if (!m_password.isEmpty()) {
        curl_easy_setopt(m_handle, CURLOPT_USERNAME, "ftpuser");
        curl_easy_setopt(m_handle, CURLOPT_PASSWORD, m_password.toUtf8().constData());
    }
    // libcurl copies string options, so the temporary above may go.
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, "ftp");
    // Keeps libcurl from using signals for time-outs, which would be unsafe with transfers on
    // several threads.
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_context.settings.connectTimeout.count()));
    // A server that stops answering commands, or a data connection that stops
    // moving, ends the transfer instead of holding the queue.
    curl_easy_setopt(m_handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds(m_context.settings.idleTimeout));
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_TIME, seconds(m_context.settings.idleTimeout));
    // The data connection goes to the address we connected to, whatever PASV names.
    curl_easy_setopt(m_handle, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    if (m_context.cancelled) {
        // libcurl calls the progress function only when NOPROGRESS is off. The raw flag pointer
        // stays valid because m_context shares ownership of the flag.
        curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
        curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, m_context.cancelled.get());
    }
}

VoidResult FtpOperation::setTarget(const FtpUrl &url)
{
    const Result<QHostAddress> address = NetworkTargets::resolveFirst(url.host());
    if (!address.ok())
        return QVXError(QVXCurlDomain, CURLE_COULDNT_RESOLVE_HOST, address.error().localizedDescription(),
                        {{QVXUrlString, url.toString()}});
    // The same port goes into the resolve entry and the URL; libcurl uses the entry only if host
    // and port both match.
    const quint16 port = url.port().value_or(NetworkTargets::port(NetworkTargets::Port::Ftp));
    curl_slist_free_all(m_resolve);
    m_resolve = curl_slist_append(nullptr, NetworkTargets::curlResolveEntry(url.host(), port, *address).constData());
    curl_easy_setopt(m_handle, CURLOPT_RESOLVE, m_resolve);
    curl_easy_setopt(m_handle, CURLOPT_URL, url.curlUrl(port).constData());
    return {};
}

int FtpOperation::perform()
{
    m_curlErrorCode = m_handle ? curl_easy_perform(m_handle) : CURLE_FAILED_INIT;
    return m_curlErrorCode;
}

QVXError FtpOperation::errorForStatus(int code, const QString &urlString, const QString &detail)
{
    QString description = QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(code)));
    if (!detail.isEmpty())
        description += QStringLiteral(": ") + detail;
    return QVXError(QVXCurlDomain, code, description, {{QVXUrlString, urlString}});
}

void FtpOperation::performDelegate(std::function<void()> call)
{
    if (!m_context.post || m_delegateLifetime.expired())
        return;
    // `self` keeps the operation alive for callbacks that get it by reference, so it must be owned
    // by a shared_ptr. The delegate is checked again here because it may have gone since the call
    // was posted. A null delegate has an empty lifetime and never gets this far.
    m_context.post([self = shared_from_this(), alive = m_delegateLifetime, call = std::move(call)] {
        if (!alive.expired())
            call();
    });
}
