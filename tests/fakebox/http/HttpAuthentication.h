#pragma once

#include "tests/fakebox/http/HttpServer.h"

#include <QSet>

#include <memory>

// HTTP authentication as the box asks for it: Basic, or Digest (MD5, qop
// "auth") with nonces this authenticator issued. Strict: a wrong user,
// password, realm, URI or an unknown nonce is another challenge.
class HttpAuthenticator
{
public:
    enum class Scheme { Basic, Digest };

    HttpAuthenticator(Scheme scheme, QByteArray user, QByteArray password, QByteArray realm);

    // Nothing when the request carries a valid credential, else the 401 answer
    // with a fresh challenge.
    std::optional<HttpResponse> challenge(const HttpRequest &request) const;

private:
    bool acceptsBasic(const QByteArray &authorization) const;
    bool acceptsDigest(const HttpRequest &request, const QByteArray &authorization) const;

    Scheme m_scheme;
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_realm;
    struct Nonces;
    std::shared_ptr<Nonces> m_nonces;
};
