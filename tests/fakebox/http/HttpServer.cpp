/*
 * Turns each Qt HTTP request into a plain HttpRequest, records it, and offers it to the handlers
 * until one answers. The chosen answer, or a 404 if there is none, is then delayed if asked for
 * and written out. This all happens inside handleRequest() on the server's thread; the record has
 * a mutex because tests read it from their own thread.
 */
#include "tests/fakebox/http/HttpServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QThread>
#include <QUrl>

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "UNKNOWN";
    }
}

} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QList<QPair<QByteArray, QByteArray>> HttpRequest::formFields(const QByteArray &encoded)
{
    QList<QPair<QByteArray, QByteArray>> fields;
    for (const QByteArray &pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        QByteArray key = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // Plus signs are replaced before percent-decoding, so an encoded "%2B" stays a plus. For
        // example "a=1&&b+c=%2B&d" gives a with "1", "b c" with "+", and d with an empty value.
        key.replace('+', ' ');
        value.replace('+', ' ');
        fields.append({QByteArray::fromPercentEncoding(key), QByteArray::fromPercentEncoding(value)});
    }
    return fields;
}

HttpResponse HttpResponse::content(QByteArray body, QByteArray contentType, int status)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers.append({"Content-Type", std::move(contentType)});
    return response;
}

HttpResponse HttpResponse::notFound()
{
    return content("<html><body>404 Not Found</body></html>", "text/html", 404);
}

HttpServer::HttpServer(QObject *parent) : QAbstractHttpServer(parent) {}

VoidResult HttpServer::listenOn(const QHostAddress &address, quint16 port)
{
    // listen() returns the bound port, and 0 when it fails.
    if (listen(address, port) == 0)
        return QVXError(QStringLiteral("FakeBox"), 10,
                        QStringLiteral("Cannot listen on %1:%2").arg(address.toString()).arg(port));
    return {};
}

void HttpServer::addHandler(HttpHandler handler)
{
    // The handler list has no lock, so add handlers before listening, as DirectoryService does in
    // its thread setup.
    m_handlers.append(std::move(handler));
}

QList<HttpRequest> HttpServer::receivedRequests() const
{
    // Returns a copy taken under the lock, so the caller can go through it while new requests come
    // in.
    QMutexLocker lock(&m_requestsMutex);
    return m_requests;
}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    HttpRequest received;
    received.method = methodName(request.method());
    received.path = request.url().path();
    // Kept encoded so that handlers can split fields before decoding, and so that the Digest check
    // can compare the URI as sent.
    received.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
    received.headers = request.headers();
    received.body = request.body();
    received.peer = request.remoteAddress();
    {
        QMutexLocker lock(&m_requestsMutex);
        // Recorded before the handlers run, so requests that end in a 404 are listed too.
        m_requests.append(received);
    }

    HttpResponse response = HttpResponse::notFound();
    for (const HttpHandler &handler : std::as_const(m_handlers)) {
        if (std::optional<HttpResponse> answer = handler(received)) {
            response = std::move(*answer);
            break;
        }
    }
    // Blocks the server's thread, so other requests to this server wait as well.
    if (response.delay.count() > 0)
        QThread::msleep(static_cast<unsigned long>(response.delay.count()));

    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    for (const auto &[key, value] : std::as_const(response.headers))
        responder.writeHeader(key, value);
    // Computed here from the body; handlers should not add this header themselves.
    responder.writeHeader("Content-Length", QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
    // Every request counts as handled, because the 404 above already covers those that no handler
    // answered.
    return true;
}

void HttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
