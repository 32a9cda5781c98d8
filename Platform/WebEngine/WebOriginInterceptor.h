#pragma once

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

// Lets a page reach one origin only: plain HTTP to one address and port (the
// box's), plus the engine's own data: and about: loads and the schemes the
// suite serves itself. Everything else a page asks for (other hosts, other
// ports, local files, other schemes, redirects elsewhere) is blocked before it
// leaves the engine.
class WebOriginInterceptor final : public QWebEngineUrlRequestInterceptor
{
public:
    explicit WebOriginInterceptor(QObject *parent = nullptr);

    // The one origin requests may go to; none until set.
    void setAllowedOrigin(const QHostAddress &address, quint16 port);
    // A scheme whose handler the suite installed on the page's profile (memoryPageScheme).
    void allowScheme(const QByteArray &scheme);
    bool isAllowed(const QUrl &url) const;

    // What was blocked, without user, query and fragment; oldest first.
    QList<QUrl> blockedRequests() const;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    mutable QMutex m_mutex;
    QHostAddress m_address;
    quint16 m_port = 0;
    QList<QByteArray> m_schemes;
    QList<QUrl> m_blocked;
};
