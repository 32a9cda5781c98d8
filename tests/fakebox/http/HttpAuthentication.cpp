/*
 * Checks a request's Authorization header against one fixed user, password and realm, and builds
 * the 401 answer when it does not match. Digest takes two rounds: challenge() issues and stores a
 * nonce, and the client's next request must name a stored one and carry the matching MD5 response.
 * Copies of an authenticator share the nonce store, so a nonce issued by one is known to the
 * others.
 */
#include "tests/fakebox/http/HttpAuthentication.h"

#include <QCryptographicHash>
#include <QMap>
#include <QMutex>
#include <QRandomGenerator>

struct HttpAuthenticator::Nonces
{
    // Guards the set, which const methods change through the shared pointer.
    QMutex mutex;
    QSet<QByteArray> issued;
};

namespace {

QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// The name=value and name="value" pairs of a Digest header (after the scheme).
QMap<QByteArray, QByteArray> digestParameters(const QByteArray &text)
{
    QMap<QByteArray, QByteArray> parameters;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ','))
            ++i;
        // Text without a further equals sign holds no pair, so the rest is ignored.
        const qsizetype equals = text.indexOf('=', i);
        if (equals < 0)
            break;
        const QByteArray name = text.mid(i, equals - i).trimmed().toLower();
        i = equals + 1;
        QByteArray value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                // A backslash is dropped and the character after it kept, so an escaped quote does
                // not end the value.
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value += text[i++];
            }
            // Steps over the closing quote. If that is missing, the index ends up one past the
            // size and the outer loop stops.
            ++i;
        } else {
            const qsizetype comma = text.indexOf(',', i);
            value = text.mid(i, comma < 0 ? -1 : comma - i).trimmed();
            // Stops on the comma, which the next round skips: "nc=00000001, qop=auth" gives nc and
            // then qop.
            i = comma < 0 ? text.size() : comma;
        }
        parameters.insert(name, value);
    }
    return parameters;
}

} // namespace

HttpAuthenticator::HttpAuthenticator(Scheme scheme, QByteArray user, QByteArray password, QByteArray realm)
    : m_scheme(scheme)
    , m_user(std::move(user))
    , m_password(std::move(password))
    , m_realm(std::move(realm))
    , m_nonces(std::make_shared<Nonces>())
{
}

std::optional<HttpResponse> HttpAuthenticator::challenge(const HttpRequest &request) const
{
    const QByteArray authorization = request.header("Authorization");
    if (m_scheme == Scheme::Basic && acceptsBasic(authorization))
        return std::nullopt;
    if (m_scheme == Scheme::Digest && acceptsDigest(request, authorization))
        return std::nullopt;

    HttpResponse response = HttpResponse::content("<html><body>401 Unauthorized</body></html>", "text/html", 401);
    if (m_scheme == Scheme::Basic) {
        response.headers.append({"WWW-Authenticate", "Basic realm=\"" + m_realm + "\""});
    } else {
        const QByteArray nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        {
            QMutexLocker lock(&m_nonces->mutex);
            m_nonces->issued.insert(nonce);
        }
        response.headers.append({"WWW-Authenticate", "Digest realm=\"" + m_realm + "\", nonce=\"" + nonce
                                                         + "\", qop=\"auth\", algorithm=MD5"});
    }
    return response;
}

bool HttpAuthenticator::acceptsBasic(const QByteArray &authorization) const
{
    if (!authorization.startsWith("Basic "))
        return false;
    // The decoded pair is compared as a whole, so a colon inside the password needs no special
    // care.
    return QByteArray::fromBase64(authorization.mid(6).trimmed()) == m_user + ':' + m_password;
}

bool HttpAuthenticator::acceptsDigest(const HttpRequest &request, const QByteArray &authorization) const
{
    if (!authorization.startsWith("Digest "))
        return false;
    const QMap<QByteArray, QByteArray> p = digestParameters(authorization.mid(7));
    {
        QMutexLocker lock(&m_nonces->mutex);
        // Nonces are not removed after use, so a client may keep one for later requests.
        if (!m_nonces->issued.contains(p.value("nonce")))
            return false;
    }
    // The question mark is added only with a query: "/a" and "b=1" give "/a?b=1".
    const QByteArray uri = request.path.toUtf8() + (request.rawQuery.isEmpty() ? QByteArray() : '?' + request.rawQuery);
    if (p.value("username") != m_user || p.value("realm") != m_realm || p.value("uri") != uri)
        return false;
    // A missing algorithm counts as MD5.
    if (p.contains("algorithm") && p.value("algorithm").toUpper() != "MD5")
        return false;
    const QByteArray ha1 = md5Hex(m_user + ':' + m_realm + ':' + m_password);
    const QByteArray ha2 = md5Hex(request.method + ':' + uri);
    if (p.value("qop") != "auth")
        return false;
    // The client's own nc and cnonce go into the hash, so both sides compute it from the same
    // values.
    const QByteArray expected = md5Hex(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
    return p.value("response") == expected;
}
