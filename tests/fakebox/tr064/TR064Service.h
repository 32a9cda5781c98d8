#pragma once

#include "tests/fakebox/core/FakeBoxService.h"
#include "tests/fakebox/core/ServiceThread.h"
#include "tests/fakebox/http/HttpAuthentication.h"
#include "tests/fakebox/http/HttpServer.h"
#include "tests/fakebox/tr064/SoapMessages.h"
#include "tests/fakebox/tr064/TR064Fixture.h"

#include <QHostAddress>
#include <QMutex>
#include <QSet>

// The box's TR-064 interface on the TR-064 port: the description document,
// the SOAP actions of tr064/actions.json behind Digest (or Basic)
// authentication for "dslf-config", and the documents those actions hand out
// by URL with a session id. A box without "tr064" in box.json serves nothing.
class TR064Service final : public FakeBoxService
{
public:
    static inline const QString userName = QStringLiteral("dslf-config");

    TR064Service();

    QString name() const override { return QStringLiteral("TR-064"); }
    VoidResult start(FakeBox &box) override;
    void stop() override;
    QString describe() const override;

    bool isServing() const { return m_server != nullptr; }
    // The description document's URL, as the SSDP answer names it.
    QString location() const;

    // Every request that arrived, in order.
    QList<HttpRequest> receivedRequests() const;
    // The actions that passed authentication and the envelope checks, in order.
    QList<SoapMessages::Request> calls() const;
    // SOAP requests that carried an Authorization header, and 401 answers given.
    int credentialOffers() const;
    int challenges() const;
    // What no client should send: a POST to a control URL whose body is not
    // its SOAP envelope (an empty body, say). Each is also answered 400.
    QStringList protocolErrors() const;

private:
    std::optional<HttpResponse> answerControl(const HttpRequest &request);
    std::optional<HttpResponse> answerDocument(const HttpRequest &request);
    HttpResponse answerAction(const SoapMessages::Request &call, const TR064Action &action);
    // "{host}", "{port}" and "{sid}" (a new session id) filled in.
    QString filled(QString text);

    ServiceThread m_thread;
    HttpServer *m_server = nullptr;
    QHostAddress m_address;
    quint16 m_port = 0;
    std::optional<TR064Fixture> m_fixture;
    std::optional<HttpAuthenticator> m_authenticator;
    mutable QMutex m_mutex;
    QList<SoapMessages::Request> m_calls;
    QSet<QString> m_sessions;
    int m_credentialOffers = 0;
    int m_challenges = 0;
    QStringList m_protocolErrors;
};
