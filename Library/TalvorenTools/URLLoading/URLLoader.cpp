/*
 * Sends an HTTP request through libcurl and blocks until a final response or an error is there.
 * sendSynchronousRequest loops over redirects and gives each hop its own Exchange. That sets up
 * one libcurl handle and performs it again for each authentication round. libcurl's callbacks fill
 * the Transfer inside the Exchange, which run reads after each round to tell a challenge, a
 * refusal, an oversized body and a normal answer apart. Redirects are followed here and not by
 * libcurl, so that the rules for POST bodies and credentials apply to each hop.
 */
#include "Library/TalvorenTools/URLLoading/URLLoader.h"

#include "Library/TalvorenTools/URLLoading/URLLoadingErrors.h"
#include "Platform/CurlGlobal.h"
#include "Platform/NetworkTargets.h"

#include <QHostAddress>

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace URLLoader {
namespace {

// Counts redirects followed, not requests: the first request and ten redirects make eleven.
constexpr int maximumRedirects = 10;

struct CurlHandleDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

bool isCleanHeaderText(const QByteArray &text)
{
    // A line break in a value would start another header field, and a NUL would cut the value
    // short, as libcurl takes it as a C string.
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

bool isTokenText(const QByteArray &name)
{
    if (name.isEmpty())
        return false;
    // The range keeps out spaces, control characters and bytes beyond ASCII, whether char is
    // signed or not. Used for header names and for the method.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c > 32 && c < 127 && c != ':' && c != '(' && c != ')' && c != ',' && c != ';' && c != '"';
    });
}

// What one easy handle collects while it runs; reset before each perform.
struct Transfer
{
    qint64 maximumBodySize = 0;
    QByteArray body;
    HTTPHeaderFields headers;
    bool bodyTooLarge = false;
    // Counts over all rounds of the Exchange, since reset() leaves it alone.
    int credentialsSent = 0;
    // libcurl may answer a fresh challenge once more inside one transfer; past
    // the allowed offers the next challenge is refused right at its status line.
    int offersAllowed = 0;
    bool challengeRefused = false;

    static size_t receiveBody(char *data, size_t size, size_t count, void *context)
    {
        auto *self = static_cast<Transfer *>(context);
        const qsizetype length = static_cast<qsizetype>(size * count);
        // Checked before appending, so the body never grows past the limit. With a limit of 10 and
        // 8 bytes held, a chunk of 3 is refused whole.
        if (self->body.size() + length > self->maximumBodySize) {
            self->bodyTooLarge = true;
            // Returning fewer bytes than were delivered makes libcurl abort with a general write
            // error; the flag tells run the real cause.
            return 0;
        }
        self->body.append(data, length);
        return size * count;
    }

    // Called once per header line of every response, interim ones included:
    // a status line starts a new set, so the final response's fields remain.
    static size_t receiveHeader(char *data, size_t size, size_t count, void *context)
    {
        auto *self = static_cast<Transfer *>(context);
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count));
        const QByteArray trimmed = line.trimmed();
        if (line.startsWith("HTTP/")) {
            self->headers.clear();
            const QList<QByteArray> statusLine = trimmed.split(' ');
            // offersAllowed is 0 until setCredential runs, so the first challenge always gets
            // through. With one offer allowed and one sent, the next 401 ends the transfer here,
            // before libcurl can answer it again.
            if (statusLine.size() >= 2 && statusLine[1] == "401" && self->offersAllowed > 0
                && self->credentialsSent >= self->offersAllowed) {
                self->challengeRefused = true;
                return 0;
            }
        } else if ((line.startsWith(' ') || line.startsWith('\t')) && !self->headers.isEmpty() && !trimmed.isEmpty()) {
            // A line starting with a blank continues the previous field and is joined to its value
            // with one space.
            self->headers.last().second += ' ' + trimmed;
        } else if (const qsizetype colon = trimmed.indexOf(':'); colon > 0) {
            // Only the first colon divides name from value, so a Location holding a full URL stays
            // whole. Lines without a name, the closing blank line among them, are dropped.
            self->headers.append({trimmed.left(colon).trimmed(), trimmed.mid(colon + 1).trimmed()});
        }
        return size * count;
    }

    // Sees the request headers as sent, to count the offers of the credential.
    // Nothing here is logged: the traffic may hold passwords and session ids.
    static int watchTraffic(CURL *, curl_infotype type, char *data, size_t size, void *context)
    {
        if (type != CURLINFO_HEADER_OUT)
            return 0;
        const QByteArray headers = QByteArray(data, static_cast<qsizetype>(size)).toLower();
        // The leading line break ties the match to the start of a field, so "proxy-authorization:"
        // or the word inside a value isn't counted.
        if (headers.contains("\nauthorization:"))
            ++static_cast<Transfer *>(context)->credentialsSent;
        return 0;
    }

    // Clears only what belongs to a single response. The body limit and both offer counters live
    // on, because run compares the count before and after a round.
    void reset()
    {
        body.clear();
        headers.clear();
        bodyTooLarge = false;
        challengeRefused = false;
    }
};

// The one scheme the credential answers a challenge with: Digest before
// Basic, and only a scheme the challenge offers. A single scheme makes libcurl
// answer at once instead of probing again.
std::optional<long> answerableScheme(URLAuthenticationScheme allowed, const URLResponse &challenge)
{
    bool digest = false;
    bool basic = false;
    for (const auto &[name, value] : challenge.headerFields) {
        if (name.compare("WWW-Authenticate", Qt::CaseInsensitive) != 0)
            continue;
        // One field may carry several challenges, separated by commas.
        for (const QByteArray &part : value.split(',')) {
            // Splitting at commas also cuts a challenge's parameters apart, but their first words
            // match neither scheme. `Digest realm="x", nonce="y", Basic realm="z"` gives the words
            // digest, nonce="y" and basic, so both schemes are seen.
            const QByteArray scheme = part.trimmed().split(' ').value(0).toLower();
            digest = digest || scheme == "digest";
            basic = basic || scheme == "basic";
        }
    }
    // With both schemes offered, Digest wins unless the credential is limited to Basic. If only
    // Basic is offered and the credential is limited to Digest, there is no answer.
    if (digest && allowed != URLAuthenticationScheme::Basic)
        return CURLAUTH_DIGEST;
    if (basic && allowed != URLAuthenticationScheme::Digest)
        return CURLAUTH_BASIC;
    return std::nullopt;
}

bool isChallenge(const URLResponse &response)
{
    // A 401 that names no scheme can't be answered, so run returns it like any other response.
    return response.statusCode == 401 && !response.header("WWW-Authenticate").isEmpty();
}

// One hop: a request to one URL, with the authentication rounds it takes.
class Exchange
{
public:
    // Only a reference is kept, so the request must outlive the Exchange and stay unchanged while
    // it runs.
    explicit Exchange(const URLRequest &request) : m_request(request) {}

    Result<URLResponse> run(URLResponse *lastResponse)
    {
        const QUrl &url = m_request.url;
        if (!url.isValid() || url.host().isEmpty())
            return URLLoadingErrors::make(QVXURLErrorBadURL, url);
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            return URLLoadingErrors::make(QVXURLErrorUnsupportedURL, url);
        // The handle is prepared once; later rounds reuse it with its connection and
        // authentication state, adding only the credential.
        if (const VoidResult prepared = prepare(scheme); !prepared.ok())
            return prepared.error();

        // The first request goes out whole and without the credential: libcurl
        // would probe for Digest with an empty body, and a box that answers
        // without asking would never see the request. The challenge's nonce
        // stays with the handle, so the next round carries body and answer.
        const std::optional<URLCredential> &credential = m_request.credential;
        bool credentialSet = false;
        for (;;) {
            m_transfer.reset();
            const int offeredBefore = m_transfer.credentialsSent;
            const CURLcode code = curl_easy_perform(m_handle.get());
            if (code != CURLE_OK) {
                // The callbacks' flags are looked at before libcurl's own code, which reports both
                // deliberate aborts as the same write error.
                if (m_transfer.challengeRefused) {
                    if (lastResponse) {
                        *lastResponse = URLResponse();
                        // The transfer stopped at the status line, so there are no header fields
                        // or body to report, only the URL and the status.
                        lastResponse->url = url;
                        lastResponse->statusCode = 401;
                    }
                    return URLLoadingErrors::make(QVXURLErrorUserCancelledAuthentication, url, {}, {{QVXURLErrorStatusCodeKey, 401}});
                }
                if (m_transfer.bodyTooLarge)
                    return URLLoadingErrors::make(QVXURLErrorDataLengthExceedsMaximum, url);
                return URLLoadingErrors::fromCurl(code, url, QString::fromUtf8(m_errorText));
            }
            URLResponse response = collected();
            // Written on every round, so the caller also has the 401 when an authentication error
            // is returned.
            if (lastResponse)
                *lastResponse = response;
            if (!isChallenge(response))
                return response;
            if (!credential)
                return URLLoadingErrors::make(QVXURLErrorUserAuthenticationRequired, url, {}, statusInfo(response));
            if (!credentialSet) {
                // The scheme is chosen once, from the first challenge, and stays the same for all
                // later rounds.
                const std::optional<long> answer = answerableScheme(credential->scheme, response);
                if (!answer)
                    return URLLoadingErrors::make(QVXURLErrorUserCancelledAuthentication, url, {}, statusInfo(response));
                setCredential(*credential, *answer);
                credentialSet = true;
                continue;
            }
            // Offer again while offers are left and the last round offered at all.
            const bool offeredThisRound = m_transfer.credentialsSent > offeredBefore;
            // A round that sent no credential would only repeat itself, so it ends the loop. With
            // two offers allowed, a 401 after the first starts another round; after the second it
            // is final.
            if (!offeredThisRound || m_transfer.credentialsSent >= m_transfer.offersAllowed)
                return URLLoadingErrors::make(QVXURLErrorUserCancelledAuthentication, url, {}, statusInfo(response));
        }
    }

private:
    static QVariantMap statusInfo(const URLResponse &response)
    {
        return {{QVXURLErrorStatusCodeKey, response.statusCode}};
    }

    VoidResult prepare(const QString &scheme)
    {
        const QUrl &url = m_request.url;
        CurlGlobal::ensureInitialised();
        m_handle.reset(curl_easy_init());
        if (!m_handle)
            return URLLoadingErrors::make(QVXURLErrorUnknown, url, QStringLiteral("(no transfer handle)"));
        CURL *curl = m_handle.get();

        // Connect only where NetworkTargets resolved the host, never via a proxy.
        const QString host = url.host();
        // The port is needed even when the URL leaves it out, because the resolve entry is made
        // for a host and port together.
        const quint16 port = static_cast<quint16>(url.port(scheme == QLatin1String("https") ? 443 : 80));
        const Result<QHostAddress> address = NetworkTargets::resolveFirst(host);
        if (!address.ok())
            return URLLoadingErrors::make(QVXURLErrorCannotFindHost, url, QStringLiteral("(%1)").arg(address.error().localizedDescription()));
        // A host that is already an address needs no entry. For a name, the entry makes libcurl
        // connect to the address found above, while the URL keeps the name for the Host field and
        // the certificate check.
        if (QHostAddress(host).isNull()) {
            // libcurl keeps the pointer to this list without copying it, so it is held in a member
            // until the transfers are done.
            m_resolve.reset(curl_slist_append(nullptr, NetworkTargets::curlResolveEntry(host, port, *address).constData()));
            curl_easy_setopt(curl, CURLOPT_RESOLVE, m_resolve.get());
        }
        // An empty proxy string also overrides proxy settings from the environment.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Following is left to sendSynchronousRequest, which decides for each hop what may be sent
        // on.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);

        m_url = url.toEncoded();
        curl_easy_setopt(curl, CURLOPT_URL, m_url.constData());
        // Keeps libcurl from using signals for its time-outs, which matters when requests run on
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorText);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "parlovo Suite");

        // Idle time-out: fewer than 1 byte per second for `timeout` ends the transfer.
        const long idleSeconds = std::max<long>(1, static_cast<long>(m_request.timeout.count()));
        const long connectSeconds = std::clamp<long>(static_cast<long>(m_request.connectTimeout.count()), 1, idleSeconds);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectSeconds);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, idleSeconds);

        m_transfer.maximumBodySize = std::max<qint64>(0, m_request.maximumBodySize);
        // This lets libcurl refuse a response whose announced length is too large; receiveBody
        // catches those that announce none. A limit of 0 turns libcurl's check off, and
        // receiveBody then refuses the first byte.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_transfer.maximumBodySize));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::receiveBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &m_transfer);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::receiveHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &m_transfer);

        if (const VoidResult method = setMethod(); !method.ok())
            return method;
        if (const VoidResult headers = setHeaders(); !headers.ok())
            return headers;
        return {};
    }

    VoidResult setMethod()
    {
        CURL *curl = m_handle.get();
        const QByteArray method = m_request.method.isEmpty() ? QByteArray("GET") : m_request.method.toUpper();
        // The method is written into the request line, so a blank or line break in it would change
        // the request.
        if (!isTokenText(method))
            return URLLoadingErrors::make(QVXURLErrorBadURL, m_request.url, QStringLiteral("(bad method)"));
        if (method == "HEAD") {
            // Tells libcurl to expect no response body; a body set on the request isn't sent.
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        } else if (method == "GET" && m_request.body.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else {
            // The explicit length lets the body contain NUL bytes and be empty. libcurl doesn't
            // copy the data, so m_request.body must stay untouched until the last round.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_request.body.constData());
            // Setting the post fields makes the request a POST. This replaces just the method
            // word, for a PUT or for a GET with a body.
            if (method != "POST")
                curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
        }
        return {};
    }

    VoidResult setHeaders()
    {
        curl_slist *list = nullptr;
        bool expectGiven = false;
        for (const auto &[name, value] : std::as_const(m_request.headerFields)) {
            if (!isTokenText(name) || !isCleanHeaderText(value)) {
                // The list isn't owned by m_headers yet, so it has to be freed by hand on this way
                // out.
                curl_slist_free_all(list);
                return URLLoadingErrors::make(QVXURLErrorBadURL, m_request.url, QStringLiteral("(bad header field)"));
            }
            // A caller who sets Expect keeps their own value; the removal below then doesn't
            // apply.
            expectGiven = expectGiven || name.compare("Expect", Qt::CaseInsensitive) == 0;
            // "Name;" is libcurl's way of sending a field with an empty value.
            const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
            // libcurl copies the text, so `line` may go out of scope.
            list = curl_slist_append(list, line.constData());
        }
        // The box answers at once; waiting for "100 Continue" only costs time.
        if (!expectGiven)
            list = curl_slist_append(list, "Expect:");
        // From here the member owns the list, which libcurl reads again in each round.
        m_headers.reset(list);
        curl_easy_setopt(m_handle.get(), CURLOPT_HTTPHEADER, m_headers.get());
        return {};
    }

    // Called between two rounds on the same handle, so the settings made by prepare stay and only
    // the authentication is added.
    void setCredential(const URLCredential &credential, long scheme)
    {
        CURL *curl = m_handle.get();
        m_user = credential.user.toUtf8();
        m_password = credential.password.toUtf8();
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, scheme);
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.constData());
        // At least one offer is always allowed. Setting this also arms the check for a repeated
        // 401 in receiveHeader.
        m_transfer.offersAllowed = std::max(1, credential.offers);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Transfer::watchTraffic);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &m_transfer);
        // libcurl calls the debug function only in verbose mode. Since watchTraffic takes its
        // place, nothing is printed to stderr.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    }

    URLResponse collected()
    {
        URLResponse response;
        response.url = m_request.url;
        // libcurl writes a long through this pointer, so an int must not be passed directly.
        long status = 0;
        curl_easy_getinfo(m_handle.get(), CURLINFO_RESPONSE_CODE, &status);
        response.statusCode = static_cast<int>(status);
        response.headerFields = m_transfer.headers;
        response.body = m_transfer.body;
        return response;
    }

    const URLRequest &m_request;
    CurlHandle m_handle;
    CurlList m_resolve;
    CurlList m_headers;
    // libcurl holds the address of this member and of m_errorText, so an Exchange must stay where
    // it is once prepare has run.
    Transfer m_transfer;
    QByteArray m_url;
    QByteArray m_user;
    QByteArray m_password;
    char m_errorText[CURL_ERROR_SIZE] = {};
};

bool isRedirect(const URLResponse &response)
{
    switch (response.statusCode) {
    case 301: case 302: case 303: case 307: case 308:
        // Without a Location there is nowhere to go, and the response counts as the final answer.
        return !response.header("Location").isEmpty();
    default:
        return false;
    }
}

bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    // Filling in the scheme's default port makes a URL with an explicit port 80 the same http
    // origin as one without a port.
    const auto port = [](const QUrl &url) {
        return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && port(a) == port(b);
}

QUrl redirectTarget(const URLRequest &previous, const URLResponse &response)
{
    // A relative Location is resolved against the URL just requested: from path /a/b, "c" leads to
    // /a/c and "/c" to /c.
    return previous.url.resolved(QUrl::fromEncoded(response.header("Location")));
}

// A POST's body may hold the box password or a login response: it is never
// sent on to another host or port, nor is a POST turned into a request there.
bool isRedirectAllowed(const URLRequest &previous, const URLResponse &response)
{
    // The rule concerns POST alone; a redirect of another method is always allowed.
    return previous.method.toUpper() != "POST" || isSameOrigin(previous.url, redirectTarget(previous, response));
}

// The request a redirect asks for: 303, and 301/302 after a POST, turn into a
// GET without body; the credential only goes back to the same origin.
URLRequest redirected(const URLRequest &previous, const URLResponse &response)
{
    URLRequest next = previous;
    next.url = redirectTarget(previous, response);
    const QByteArray method = previous.method.toUpper();
    // A POST answered with 302 becomes a GET, while a PUT answered with 302 stays a PUT with its
    // body. 307 and 308 change no method, and HEAD stays HEAD even after 303.
    const bool becomesGet = (response.statusCode == 303 && method != "HEAD")
        || ((response.statusCode == 301 || response.statusCode == 302) && method == "POST");
    if (becomesGet) {
        next.method = "GET";
        next.body.clear();
        // These fields describe the body just dropped and would be wrong on a GET without one.
        next.headerFields.removeIf([](const auto &field) {
            return field.first.compare("Content-Type", Qt::CaseInsensitive) == 0
                || field.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
        });
    }
    // Each hop is built from the one before, so a dropped credential doesn't come back if a later
    // redirect returns to the first origin.
    if (!isSameOrigin(next.url, previous.url))
        next.credential.reset();
    return next;
}

} // namespace

Result<URLResponse> sendSynchronousRequest(const URLRequest &request, URLResponse *lastResponse)
{
    URLRequest current = request;
    for (int hop = 0;; ++hop) {
        // The Exchange ends with this statement, so reassigning `current` below can't disturb the
        // reference it holds.
        Result<URLResponse> answer = Exchange(current).run(lastResponse);
        if (!answer.ok())
            return answer;
        // With followRedirects off, the redirect itself is returned as the answer, Location
        // included.
        if (current.followRedirects && isRedirect(*answer)) {
            if (!isRedirectAllowed(current, *answer))
                return URLLoadingErrors::make(QVXURLErrorBadServerResponse, current.url,
                                              QStringLiteral("(HTTP status %1: a POST sent on to another host or port)")
                                                  .arg(answer->statusCode),
                                              {{QVXURLErrorStatusCodeKey, answer->statusCode}});
            // The first request is hop 0, so the tenth redirect is still followed and an eleventh
            // gives the error.
            if (hop == maximumRedirects)
                return URLLoadingErrors::make(QVXURLErrorHTTPTooManyRedirects, current.url);
            current = redirected(current, *answer);
            continue;
        }
        // An error status with a body is returned as a success, so that callers can read the
        // server's message; they have to check statusCode themselves. Only an empty one becomes an
        // error here, which includes a HEAD answered with 404.
        if (answer->statusCode >= 400 && answer->body.isEmpty())
            return URLLoadingErrors::make(QVXURLErrorBadServerResponse, current.url,
                                          QStringLiteral("(HTTP status %1)").arg(answer->statusCode),
                                          {{QVXURLErrorStatusCodeKey, answer->statusCode}});
        return answer;
    }
}

} // namespace URLLoader
