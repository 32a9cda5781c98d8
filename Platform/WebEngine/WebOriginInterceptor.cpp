/*
 * Decides for each request of a page whether it may go out, and keeps a record of those it stops.
 * Control enters at interceptRequest, which asks isAllowed and, on a refusal, blocks the request
 * and stores its shortened URL. One mutex guards the origin, the schemes and that record.
 */
#include "Platform/WebEngine/WebOriginInterceptor.h"

#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("WebEngine");
// A page that keeps trying should not flood the log.
constexpr qsizetype loggedBlocks = 10;
// Must stay above loggedBlocks: the count logged against stops growing here, so a lower limit
// would let every later block be logged.
constexpr qsizetype keptBlocks = 1000;

} // namespace

WebOriginInterceptor::WebOriginInterceptor(QObject *parent) : QWebEngineUrlRequestInterceptor(parent) {}

void WebOriginInterceptor::setAllowedOrigin(const QHostAddress &address, quint16 port)
{
    QMutexLocker lock(&m_mutex);
    m_address = address;
    m_port = port;
}

void WebOriginInterceptor::allowScheme(const QByteArray &scheme)
{
    QMutexLocker lock(&m_mutex);
    if (!m_schemes.contains(scheme))
        m_schemes.append(scheme);
}

bool WebOriginInterceptor::isAllowed(const QUrl &url) const
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("about"))
        return true;
    QMutexLocker lock(&m_mutex);
    if (m_schemes.contains(scheme.toLatin1()))
        return true;
    if (scheme != QLatin1String("http") || !url.userInfo().isEmpty())
        return false;
    // A host name does not parse as an address and gives a null one, so only literal addresses can
    // match.
    const QHostAddress host(url.host());
    return m_port != 0 && !m_address.isNull() && host == m_address && url.port(80) == m_port;
}

QList<QUrl> WebOriginInterceptor::blockedRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_blocked;
}

void WebOriginInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    if (isAllowed(url))
        return;
    info.block(true);
    const QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    qsizetype count = 0;
    {
        // Taken only after isAllowed has released the same mutex, which is not recursive.
        QMutexLocker lock(&m_mutex);
        if (m_blocked.size() < keptBlocks)
            m_blocked.append(shown);
        count = m_blocked.size();
    }
    if (count <= loggedBlocks)
        Log::info(tag, QStringLiteral("blocked a page's request to %1").arg(Log::excerpt(shown.toString(), 120)));
}
