/*
 * Runs the URL loading code against a fake box that serves fixture pages over real sockets. The
 * fixture starts the box and routes the host name to it through NetworkTargets, and each test then
 * sends requests and checks both the result and what the box recorded. Covered are text decoding,
 * errors, timeouts, size limits, redirects, authentication and parallel loads. NetworkTargets
 * holds shared static state, so it is set up before and restored after each test.
 */
#include "Library/TalvorenTools/URLLoading/NewURLConnection.h"
#include "Library/TalvorenTools/URLLoading/URLLoadingErrors.h"
#include "Platform/NetworkTargets.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/web/WebInterfaceService.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <thread>

namespace {

class URLLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Result<FakeBox *> added = m_network.addFixtureBox(QStringLiteral("urlloading"));
        // A fatal failure here makes the test framework skip the test body, so tests can use m_box
        // without checking it for null. TearDown() still runs.
        ASSERT_TRUE(added.ok()) << qPrintable(added.error().localizedDescription());
        m_box = *added;
        m_network.applyToNetworkTargets();
    }

    void TearDown() override
    {
        // The reset drops the box's entries, and the loopback restriction is set after it so that
        // the reset can't undo it. Tests that follow then can't reach real hosts by accident.
        NetworkTargets::reset();
        NetworkTargets::setLoopbackOnly(true);
    }

    // By the box's standard host name: only NetworkTargets' host table knows it,
    // so a request that arrives was connected where NetworkTargets resolved.
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://%1:%2%3")
                        .arg(NetworkTargets::standardBoxHostName())
                        .arg(m_box->port(NetworkTargets::Port::Http))
                        .arg(path));
    }

    URLRequest request(const QString &path, std::chrono::seconds timeout = std::chrono::seconds(10)) const
    {
        return URLRequest(url(path), timeout);
    }

    // The log grows for the whole test and is fetched anew on each call. Tests that send several
    // requests therefore note its size first and look only at what was added, or take the last
    // entry.
    QList<HttpRequest> received() const { return m_box->service<WebInterfaceService>()->receivedRequests(); }

    // Counts the recorded requests that offered credentials; like the log itself it accumulates,
    // so callers compare the values before and after.
    int receivedWithAuthorization() const
    {
        int count = 0;
        for (const HttpRequest &each : received())
            count += each.header("Authorization").isEmpty() ? 0 : 1;
        return count;
    }

    FakeBoxNetwork m_network;
    // Obtained from m_network and not deleted here; null until SetUp() has succeeded.
    FakeBox *m_box = nullptr;
};

// One page, the encoding the caller proposes, and the text expected after decoding, written as
// UTF-8 bytes.
struct CharsetCase
{
    const char *path;
    TextCodec::StringEncoding fallback;
    const char *expectedUtf8;
};

TEST_F(URLLoadingTest, TextIsDecodedInTheResponseCharsetElseTheCallersElseLatin1)
{
    // The order of attempts is the response's charset, then the caller's encoding, then ISO Latin
    // 1. In Latin 1 "ü" is the single byte FC, which can't occur in UTF-8, so a UTF-8 attempt on
    // such a page fails and the last step yields "Grüße". An unknown charset name is passed over
    // in the same way and doesn't fail the load.
    const CharsetCase cases[] = {
        {"/loading/utf8.html", TextCodec::ISOLatin1, "Grüße €"},        // the response's charset wins
        {"/loading/quoted-charset.html", TextCodec::UTF8, "Grüße"},     // quoted, upper-case name
        {"/loading/no-charset.html", TextCodec::ISOLatin1, "Grüße"},    // the caller's encoding
        {"/loading/no-charset.html", TextCodec::WindowsCP1252, "Grüße"},
        {"/loading/no-charset.html", TextCodec::UTF8, "Grüße"},         // not UTF-8: ISO Latin 1
        {"/loading/unknown-charset.html", TextCodec::ISOLatin1, "Grüße"},
        {"/loading/not-utf8.html", TextCodec::UTF8, "Grüße"},           // invalid in its own charset
    };
    for (const CharsetCase &each : cases) {
        SCOPED_TRACE(each.path);
        URLResponse response;
        const Result<std::optional<QString>> text
            = NewURLConnection::stringWithContentsOfURLRequest(request(QString::fromLatin1(each.path)), each.fallback, &response);
        // The result has two layers: an error if loading failed, otherwise an optional that is
        // empty when there was no text. Both are checked before the double dereference below.
        ASSERT_TRUE(text.ok()) << qPrintable(text.error().toString());
        ASSERT_TRUE(text->has_value());
        EXPECT_EQ(**text, QString::fromUtf8(each.expectedUtf8));
        EXPECT_EQ(response.statusCode, 200);
    }
}

TEST_F(URLLoadingTest, DecodingInTheCallersEncodingOnlyIgnoresTheResponseCharset)
{
    const Result<std::optional<QString>> latin1
        = NewURLConnection::initWithContentsOfURLRequest(request(QStringLiteral("/loading/utf8.html")), TextCodec::ISOLatin1);
    ASSERT_TRUE(latin1.ok());
    // Latin 1 maps each byte to one character, so the 7 characters of "Grüße €", being 11 bytes in
    // UTF-8, come back as 11 characters. This shows that the page's own charset was not consulted.
    EXPECT_EQ(latin1->value(), QString::fromLatin1(QString::fromUtf8("Grüße €").toUtf8()));

    const Result<std::optional<QString>> invalid
        = NewURLConnection::initWithContentsOfURLRequest(request(QStringLiteral("/loading/no-charset.html")), TextCodec::UTF8);
    // There is no last resort of Latin 1 on this path, so bytes that aren't valid UTF-8 are an
    // error. stringWithContentsOfURLRequest() returns text for the same page and the same
    // encoding.
    EXPECT_FALSE(invalid.ok());
    EXPECT_FALSE(NewURLConnection::stringWithContentsOfURLConnection(url(QStringLiteral("/loading/no-charset.html"))).has_value());
    EXPECT_EQ(NewURLConnection::stringWithContentsOfURLConnection(url(QStringLiteral("/loading/utf8.html"))),
              QString::fromUtf8("Grüße €"));
}

TEST_F(URLLoadingTest, AnEmptyBodyGivesNoTextAndNoError)
{
    const Result<std::optional<QString>> text
        = NewURLConnection::stringWithContentsOfURLRequest(request(QStringLiteral("/loading/empty.html")), TextCodec::UTF8);
    ASSERT_TRUE(text.ok()) << qPrintable(text.error().toString());
    // Callers must tell this from a failure: the load succeeded, but the optional holds nothing,
    // not even an empty string. The variant that returns raw data has no such layer and gives an
    // empty array.
    EXPECT_FALSE(text->has_value());

    const Result<QByteArray> data = NewURLConnection::dataWithContentsOfURLRequest(request(QStringLiteral("/loading/empty.html")));
    ASSERT_TRUE(data.ok());
    EXPECT_TRUE(data->isEmpty());
}

TEST_F(URLLoadingTest, AnEmptyErrorAnswerFailsButAnErrorPageIsReturned)
{
    URLResponse response;
    const Result<std::optional<QString>> missing
        = NewURLConnection::stringWithContentsOfURLRequest(request(QStringLiteral("/loading/missing")), TextCodec::UTF8, &response);
    // An error status counts as a failure only if the body is empty. The 404 has none and becomes
    // an error carrying its status, while the 500 below brings a page and is returned as text, so
    // callers have to look at statusCode to notice it. The response is filled in either way.
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), QVXURLErrorBadServerResponse);
    EXPECT_EQ(missing.error().userInfoValue(QVXURLErrorStatusCodeKey).toInt(), 404);
    EXPECT_EQ(response.statusCode, 404);

    const Result<std::optional<QString>> failing
        = NewURLConnection::stringWithContentsOfURLRequest(request(QStringLiteral("/loading/failing")), TextCodec::UTF8, &response);
    ASSERT_TRUE(failing.ok());
    EXPECT_EQ(failing->value(), QStringLiteral("<html><body>Interner Fehler</body></html>"));
    EXPECT_EQ(response.statusCode, 500);
    // The field name is asked for in lower case, and the lookup is expected to find it however the
    // box wrote it.
    EXPECT_EQ(response.header("content-type"), QByteArray("text/html"));
}

TEST_F(URLLoadingTest, AnAnswerThatStaysSilentLongerThanTheTimeoutTimesOut)
{
    // The same page is loaded with ten seconds in the next test, so the timeout alone decides
    // between this error and the answer "late".
    const Result<QByteArray> data
        = NewURLConnection::dataWithContentsOfURLRequest(request(QStringLiteral("/loading/slow"), std::chrono::seconds(1)));
    ASSERT_FALSE(data.ok());
    EXPECT_EQ(data.error().code(), QVXURLErrorTimedOut);
}

TEST_F(URLLoadingTest, ASlowAnswerWithinTheTimeoutArrives)
{
    const Result<QByteArray> data
        = NewURLConnection::dataWithContentsOfURLRequest(request(QStringLiteral("/loading/slow"), std::chrono::seconds(10)));
    ASSERT_TRUE(data.ok()) << qPrintable(data.error().toString());
    EXPECT_EQ(*data, QByteArray("late"));
}

TEST_F(URLLoadingTest, BodiesAreCappedAtTheRequestsMaximum)
{
    URLRequest atLimit = request(QStringLiteral("/loading/kilobyte"));
    // The limit is inclusive: a body of 1024 bytes passes with a maximum of 1024 and fails with
    // 1023. Too large a body is an error and is not cut short.
    atLimit.maximumBodySize = 1024;
    const Result<QByteArray> fits = NewURLConnection::dataWithContentsOfURLRequest(atLimit);
    ASSERT_TRUE(fits.ok()) << qPrintable(fits.error().toString());
    EXPECT_EQ(fits->size(), 1024);
    EXPECT_TRUE(fits->startsWith("0123456789abcdef0123"));

    URLRequest belowLimit = atLimit;
    belowLimit.maximumBodySize = 1023;
    const Result<QByteArray> tooLarge = NewURLConnection::dataWithContentsOfURLRequest(belowLimit);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error().code(), QVXURLErrorDataLengthExceedsMaximum);

    // The default is 32 MiB, or 33554432 bytes. The request below sets no maximum of its own, so
    // it is this default that stops the oversized page.
    EXPECT_EQ(URLRequest().maximumBodySize, 32 * 1024 * 1024);
    const Result<QByteArray> oversized = NewURLConnection::dataWithContentsOfURLRequest(request(QStringLiteral("/loading/oversized")));
    ASSERT_FALSE(oversized.ok());
    EXPECT_EQ(oversized.error().code(), QVXURLErrorDataLengthExceedsMaximum);
}

TEST_F(URLLoadingTest, RedirectsAreFollowedThroughNetworkTargets)
{
    const Result<URLResponse> followed = URLLoader::sendSynchronousRequest(request(QStringLiteral("/loading/redirect")));
    ASSERT_TRUE(followed.ok()) << qPrintable(followed.error().toString());
    // The response reports the URL it finally came from, not the one requested, so relative links
    // in a page resolve against the right address.
    EXPECT_EQ(followed->url.path(), QStringLiteral("/loading/utf8.html"));
    EXPECT_EQ(followed->textEncodingName(), QStringLiteral("utf-8"));

    URLRequest post = request(QStringLiteral("/loading/redirect-post"));
    post.method = "POST";
    post.body = "a=1";
    post.setHeader("Content-Type", "application/x-www-form-urlencoded");
    ASSERT_TRUE(URLLoader::sendSynchronousRequest(post).ok());
    const HttpRequest afterSeeOther = received().last();
    // After this redirect the second request is a GET without the form data, which is how a 303
    // See Other is to be followed.
    EXPECT_EQ(afterSeeOther.method, QByteArray("GET"));
    EXPECT_TRUE(afterSeeOther.body.isEmpty());

    URLRequest notFollowed = request(QStringLiteral("/loading/redirect"));
    notFollowed.followRedirects = false;
    const Result<URLResponse> redirect = URLLoader::sendSynchronousRequest(notFollowed);
    // With following switched off, the redirect itself is a successful response, and the caller
    // reads the target from its Location field.
    ASSERT_TRUE(redirect.ok());
    EXPECT_EQ(redirect->statusCode, 302);
    EXPECT_EQ(redirect->header("Location"), QByteArray("/loading/utf8.html"));

    const Result<URLResponse> loop = URLLoader::sendSynchronousRequest(request(QStringLiteral("/loading/redirect-loop")));
    ASSERT_FALSE(loop.ok());
    // A page that keeps redirecting ends in an error of its own, so a loop can't hold up the
    // calling thread forever.
    EXPECT_EQ(loop.error().code(), QVXURLErrorHTTPTooManyRedirects);

    const Result<URLResponse> away = URLLoader::sendSynchronousRequest(request(QStringLiteral("/loading/redirect-away")));
    ASSERT_FALSE(away.ok());
    EXPECT_EQ(away.error().code(), QVXURLErrorCannotFindHost) << "a redirect off loopback is refused, not followed";
}

TEST_F(URLLoadingTest, APostIsRedirectedWithItsBodyOnlyOnItsOwnHostAndPort)
{
    const auto post = [this](const char *path) {
        // The local variable hides the member function of the same name, even within its own
        // initializer, so the call needs this->.
        URLRequest request = this->request(QString::fromLatin1(path));
        request.method = "POST";
        request.body = "password=geheim";
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        return URLLoader::sendSynchronousRequest(request);
    };

    const Result<URLResponse> same = post("/loading/redirect-post-same");
    ASSERT_TRUE(same.ok()) << qPrintable(same.error().toString());
    EXPECT_EQ(same->body, QByteArray("accepted"));
    const HttpRequest kept = received().last();
    EXPECT_EQ(kept.path, QStringLiteral("/loading/form"));
    EXPECT_EQ(kept.method, QByteArray("POST"));
    EXPECT_EQ(kept.body, QByteArray("password=geheim"));

    // Taken before the redirected POST, so that the count below proves that just the first request
    // reached the box and the password was not sent on.
    const qsizetype before = received().size();
    const Result<URLResponse> away = post("/loading/redirect-post-other-port");
    ASSERT_FALSE(away.ok());
    EXPECT_EQ(away.error().code(), QVXURLErrorBadServerResponse) << qPrintable(away.error().toString());
    // 308 demands that method and body be repeated. As the target port differs, the loader stops
    // and reports the redirect's own status in the error.
    EXPECT_EQ(away.error().userInfoValue(QVXURLErrorStatusCodeKey).toInt(), 308);
    EXPECT_EQ(received().size(), before + 1);

    // A GET is followed there (and finds nothing listening).
    const Result<URLResponse> get = URLLoader::sendSynchronousRequest(request(QStringLiteral("/loading/redirect-other-port")));
    ASSERT_FALSE(get.ok());
    // The connection error shows that the loader did try the other port, in contrast to the POST,
    // which failed with a bad server response before any attempt.
    EXPECT_EQ(get.error().code(), QVXURLErrorCannotConnectToHost);
}

TEST_F(URLLoadingTest, PostBodiesAndHeaderFieldsArriveAsGiven)
{
    URLRequest post = request(QStringLiteral("/loading/form"));
    post.method = "POST";
    // The body is already percent-encoded. Comparing it with the recorded bytes shows that the
    // loader neither decodes nor encodes it again.
    post.body = "getpage=..%2Fhtml%2Fde%2Fmenus%2Fmenu2.html&var%3Alang=de";
    post.setHeader("Content-Type", "application/x-www-form-urlencoded");
    post.setHeader("SOAPAction", "urn:dslforum-org:service:DeviceInfo:1#GetInfo");
    const Result<std::optional<QString>> text = NewURLConnection::stringWithContentsOfURLRequest(post, TextCodec::ISOLatin1);
    ASSERT_TRUE(text.ok()) << qPrintable(text.error().toString());
    EXPECT_EQ(text->value(), QStringLiteral("accepted"));

    const HttpRequest arrived = received().last();
    EXPECT_EQ(arrived.method, QByteArray("POST"));
    EXPECT_EQ(arrived.body, post.body);
    EXPECT_EQ(arrived.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(arrived.header("SOAPAction"), QByteArray("urn:dslforum-org:service:DeviceInfo:1#GetInfo"));
    // Some HTTP clients add "Expect: 100-continue" to a POST and then wait for an interim answer;
    // the loader must not send that field.
    EXPECT_TRUE(arrived.header("Expect").isEmpty());
}

TEST_F(URLLoadingTest, HeadAnswersTheStatusAndHeaderFieldsOnly)
{
    URLRequest head = request(QStringLiteral("/loading/utf8.html"));
    head.method = "HEAD";
    const Result<URLResponse> response = URLLoader::sendSynchronousRequest(head);
    ASSERT_TRUE(response.ok()) << qPrintable(response.error().toString());
    EXPECT_EQ(response->statusCode, 200);
    EXPECT_EQ(response->textEncodingName(), QStringLiteral("utf-8"));
    EXPECT_EQ(response->mimeType(), QStringLiteral("text/html"));
    // The same page has a body when fetched with GET. For HEAD the loader must finish without
    // waiting for one, even though the header fields describe it.
    EXPECT_TRUE(response->body.isEmpty());
    EXPECT_EQ(received().last().method, QByteArray("HEAD"));
}

TEST_F(URLLoadingTest, MalformedRequestsFailBeforeAnythingIsSent)
{
    URLRequest injected = request(QStringLiteral("/loading/form"));
    // If passed on unchanged, the line break would end this field and add a second header field to
    // the request, so the whole request is refused.
    injected.setHeader("X-Name", "value\r\nX-Injected: 1");
    EXPECT_EQ(URLLoader::sendSynchronousRequest(injected).error().code(), QVXURLErrorBadURL);

    URLRequest badMethod = request(QStringLiteral("/loading/form"));
    // The space would let the method spill into the request line's target, so it is rejected with
    // the same error as a bad header value.
    badMethod.method = "GET /other";
    EXPECT_EQ(URLLoader::sendSynchronousRequest(badMethod).error().code(), QVXURLErrorBadURL);

    EXPECT_EQ(URLLoader::sendSynchronousRequest(URLRequest(QUrl(QStringLiteral("ftp://127.0.0.2/")))).error().code(),
              QVXURLErrorUnsupportedURL);
    EXPECT_EQ(URLLoader::sendSynchronousRequest(URLRequest(QUrl(QStringLiteral("http:///path")))).error().code(),
              QVXURLErrorBadURL);
    // An empty log proves that the checks ran locally; an error code alone could also come from an
    // exchange with the box.
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(URLLoadingTest, HostsOutsideLoopbackOrUnknownOrClosedFail)
{
    // An address that is blocked and a name that doesn't resolve give the same error, so callers
    // can't tell the two apart by code. Names under .invalid are reserved and never exist in
    // public DNS.
    const Result<URLResponse> privateRange = URLLoader::sendSynchronousRequest(URLRequest(QUrl(QStringLiteral("http://%1/").arg(NetworkTargets::factoryAddress().toString()))));
    ASSERT_FALSE(privateRange.ok());
    EXPECT_EQ(privateRange.error().code(), QVXURLErrorCannotFindHost);

    const Result<URLResponse> unknown = URLLoader::sendSynchronousRequest(URLRequest(QUrl(QStringLiteral("http://no-such-box.invalid/"))));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().code(), QVXURLErrorCannotFindHost);

    // A port that was free a moment ago; the session id in the query stays out of the text.
    QTcpServer probe;
    // Port 0 lets the system choose a free port. It has to be read before close(), after which
    // nothing listens there and a connection is refused.
    ASSERT_TRUE(probe.listen(m_box->address(), 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    const QUrl closed(QStringLiteral("http://%1:%2/cgi-bin/webcm?sid=5e55101d0000beef").arg(m_box->address().toString()).arg(closedPort));
    const Result<URLResponse> refused = URLLoader::sendSynchronousRequest(URLRequest(closed));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), QVXURLErrorCannotConnectToHost);
    EXPECT_FALSE(refused.error().toString().contains(QLatin1String("5e55101d0000beef")));
    // The error still carries the full URL, session id included, under this key; it is only the
    // text from toString() that leaves the id out.
    EXPECT_EQ(refused.error().userInfoValue(QVXURLErrorFailingURLKey).toUrl(), closed);
}

TEST_F(URLLoadingTest, ACredentialAnswersTheChallengeOfEachScheme)
{
    // std::pair deduces const char * from the string literals, so paths of different lengths still
    // give pairs of one type, as the braced list requires. With Any, the loader has to pick the
    // scheme from the box's challenge.
    for (const auto &[path, scheme] : {std::pair{"/loading/basic", URLAuthenticationScheme::Basic},
                                       std::pair{"/loading/digest", URLAuthenticationScheme::Digest},
                                       std::pair{"/loading/digest", URLAuthenticationScheme::Any}}) {
        SCOPED_TRACE(path);
        URLRequest authenticated = request(QString::fromLatin1(path));
        authenticated.credential = URLCredential{QStringLiteral("dslf-config"), QStringLiteral("geheim"), scheme};
        const Result<QByteArray> data = NewURLConnection::dataWithContentsOfURLRequest(authenticated);
        ASSERT_TRUE(data.ok()) << qPrintable(data.error().toString());
        EXPECT_TRUE(data->endsWith("welcome"));
    }
}

TEST_F(URLLoadingTest, EveryPostCarriesItsBodyAndTheCredentialWaitsForAChallenge)
{
    for (const auto &[path, scheme] : {std::pair{"/loading/form", URLAuthenticationScheme::Digest},
                                       std::pair{"/loading/form", URLAuthenticationScheme::Basic},
                                       std::pair{"/loading/digest-form", URLAuthenticationScheme::Digest},
                                       std::pair{"/loading/digest-form", URLAuthenticationScheme::Any}}) {
        SCOPED_TRACE(path);
        // The log isn't cleared between rounds, so this offset separates the requests of the
        // current case from earlier ones.
        const qsizetype before = received().size();
        URLRequest post = request(QString::fromLatin1(path));
        post.method = "POST";
        post.body = "<envelope/>";
        post.setHeader("Content-Type", "text/xml");
        post.credential = URLCredential{QStringLiteral("dslf-config"), QStringLiteral("geheim"), scheme};
        const Result<URLResponse> response = URLLoader::sendSynchronousRequest(post);
        ASSERT_TRUE(response.ok()) << qPrintable(response.error().toString());
        EXPECT_TRUE(response->body.endsWith("accepted"));

        const QList<HttpRequest> sent = received().mid(before);
        const bool challenged = QByteArray(path).contains("digest");
        // The plain form answers at once, so one request is sent and the credential is never used,
        // even with Basic. The digest form first answers with a challenge, which makes a second
        // request necessary.
        ASSERT_EQ(sent.size(), challenged ? 2 : 1);
        EXPECT_TRUE(sent.first().header("Authorization").isEmpty()) << "nothing offered before the box asks";
        // The body goes out with the unauthenticated first request too. An empty first attempt,
        // made in expectation of a challenge, would lose the data on a form that never asks.
        for (const HttpRequest &each : sent)
            EXPECT_EQ(each.body, post.body);
    }
}

TEST_F(URLLoadingTest, AWrongCredentialIsOfferedTwiceThenRefused)
{
    for (const char *path : {"/loading/basic", "/loading/digest"}) {
        SCOPED_TRACE(path);
        // Both counters are read for each path, since the second round starts with the requests of
        // the first already in the log.
        const int before = receivedWithAuthorization();
        const qsizetype requestsBefore = received().size();
        URLRequest wrong = request(QString::fromLatin1(path));
        wrong.credential = URLCredential{QStringLiteral("dslf-config"), QStringLiteral("falsch")};
        URLResponse last;
        const Result<URLResponse> response = URLLoader::sendSynchronousRequest(wrong, &last);
        ASSERT_FALSE(response.ok());
        EXPECT_EQ(response.error().code(), QVXURLErrorUserCancelledAuthentication);
        // Three challenges: the first request's, then one after each offer.
        EXPECT_EQ(received().size() - requestsBefore, 3);
        EXPECT_EQ(receivedWithAuthorization() - before, 2);
        // The last answer is handed out through the pointer although the call itself returns an
        // error, so a caller can still examine the 401.
        EXPECT_EQ(last.statusCode, 401);
    }

    const Result<URLResponse> without = URLLoader::sendSynchronousRequest(request(QStringLiteral("/loading/digest")));
    ASSERT_FALSE(without.ok());
    // A missing credential has a different code from a rejected one, which lets a caller choose
    // between asking for a password and reporting a wrong one.
    EXPECT_EQ(without.error().code(), QVXURLErrorUserAuthenticationRequired);
}

TEST_F(URLLoadingTest, SeveralThreadsLoadAtTheSameTime)
{
    constexpr int threads = 4;
    // Sized in advance so that each thread writes just its own element and the vector never
    // reallocates; that is why no lock is needed.
    std::vector<std::optional<QString>> texts(threads);
    std::vector<std::thread> workers;
    const QUrl page = url(QStringLiteral("/loading/utf8.html"));
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&texts, i, page] { texts[i] = NewURLConnection::stringWithContentsOfURLConnection(page); });
    for (std::thread &worker : workers)
        worker.join();
    for (const std::optional<QString> &text : texts)
        EXPECT_EQ(text, QString::fromUtf8("Grüße €"));
}

} // namespace
