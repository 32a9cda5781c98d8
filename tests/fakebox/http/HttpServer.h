#pragma once

#include "Platform/Result.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

struct HttpRequest
{
    QByteArray method;                 // "GET", "POST", ...
    QString path;                      // decoded path, "/cgi-bin/webcm"
    QByteArray rawQuery;               // as sent, still percent-encoded
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress peer;

    QByteArray header(const QByteArray &name) const;  // case-insensitive, first match
    // Fields of an application/x-www-form-urlencoded text, bytes still in the sender's encoding.
    static QList<QPair<QByteArray, QByteArray>> formFields(const QByteArray &encoded);
};

struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Held back this long before the answer goes out (a slow box).
    std::chrono::milliseconds delay{0};

    static HttpResponse content(QByteArray body, QByteArray contentType, int status = 200);
    static HttpResponse notFound();
};

// Returns an answer, or nothing to let the next handler try.
using HttpHandler = std::function<std::optional<HttpResponse>(const HttpRequest &)>;

// The HTTP side of a simulated service on Qt HttpServer; lives on its service's thread.
class HttpServer : public QAbstractHttpServer
{
public:
    explicit HttpServer(QObject *parent = nullptr);

    VoidResult listenOn(const QHostAddress &address, quint16 port);
    // Handlers are tried in the order they were added; unanswered requests get 404.
    void addHandler(HttpHandler handler);

    // Every request received so far, for assertions; safe from any thread.
    QList<HttpRequest> receivedRequests() const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QList<HttpHandler> m_handlers;
    mutable QMutex m_requestsMutex;
    QList<HttpRequest> m_requests;
};
