/*
 * Tests the simulated network from outside, by fetching pages with libcurl and comparing status,
 * type and body with the fixtures. fetch() blocks the test's own thread, so each answer also shows
 * that the box runs on another one. The network owns its boxes, so the raw pointers the tests hold
 * are valid only while the network object lives. One test also changes the NetworkTargets settings
 * and must put them back.
 */
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/web/WebInterfaceService.h"

#include "Platform/CurlGlobal.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

namespace {

// The transfer code is kept apart from the HTTP status: without a response the status is 0 and
// only the code tells why.
struct Fetched
{
    long status = 0;
    QByteArray body;
    QByteArray contentType;
    CURLcode code = CURLE_OK;
};

size_t collect(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, static_cast<qsizetype>(size * count));
    // libcurl aborts the transfer if the callback returns any other number than the bytes it was
    // given.
    return size * count;
}

// A plain blocking request on the calling thread: the box must answer from its own.
Fetched fetch(const QHostAddress &address, quint16 port, const QString &path)
{
    CurlGlobal::ensureInitialised();
    Fetched result;
    CURL *curl = curl_easy_init();
    const QByteArray url = QStringLiteral("http://%1:%2%3").arg(address.toString()).arg(port).arg(path).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for its timeouts, which is unsuitable in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // In seconds; a box that never answers fails the test instead of hanging it.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    result.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    char *type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    // The string belongs to the curl handle, so it is copied before the cleanup below. The pointer
    // stays null when the answer had no content type.
    result.contentType = type ? QByteArray(type) : QByteArray();
    curl_easy_cleanup(curl);
    return result;
}

} // namespace

TEST(FakeBox, AnswersWhileTheTestThreadBlocksInAClientCall)
{
    FakeBoxNetwork network;
    const Result<FakeBox *> box = network.addFixtureBox(QStringLiteral("basic"));
    ASSERT_TRUE(box.ok()) << qPrintable(box.error().localizedDescription());
    const Fetched page = fetch((*box)->address(), (*box)->port(NetworkTargets::Port::Http), QStringLiteral("/html/index.html"));
    ASSERT_EQ(page.code, CURLE_OK) << curl_easy_strerror(page.code);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, QByteArray("text/html; charset=iso-8859-1"));
    // The literal is split because a hex escape takes in every hex digit that follows, and "e" is
    // one. The bytes fc and df are ISO-8859-1, so a conversion to UTF-8 on the way would break the
    // match.
    EXPECT_TRUE(page.body.contains("Gr\xfc\xdf" "e")) << "pages are served byte for byte";

    const QList<HttpRequest> requests = (*box)->service<WebInterfaceService>()->receivedRequests();
    // An assertion that ends the test, because first() below needs a non-empty list.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().path, QStringLiteral("/html/index.html"));
}

TEST(FakeBox, UnknownPagesAndEscapesFromTheFixtureAre404)
{
    FakeBoxNetwork network;
    FakeBox *box = network.addFixtureBox(QStringLiteral("basic")).value();
    const quint16 port = box->port(NetworkTargets::Port::Http);
    EXPECT_EQ(fetch(box->address(), port, QStringLiteral("/html/none.html")).status, 404);
    EXPECT_EQ(fetch(box->address(), port, QStringLiteral("/../box.json")).status, 404);
    // The escapes decode to "..", so this has to end in the same 404 as the plain spelling above.
    EXPECT_EQ(fetch(box->address(), port, QStringLiteral("/%2e%2e/box.json")).status, 404);
}

TEST(FakeBox, AFolderIsServedByItsIndexPage)
{
    FakeBoxNetwork network;
    FakeBox *box = network.addFixtureBox(QStringLiteral("web-7170")).value();
    const Fetched start = fetch(box->address(), box->port(NetworkTargets::Port::Http), QStringLiteral("/"));
    EXPECT_EQ(start.status, 200);
    EXPECT_EQ(start.contentType, QByteArray("text/html; charset=iso-8859-1"));
    EXPECT_TRUE(start.body.contains("FRITZ!Box Fon WLAN 7170"));
    // The basic box has no start page.
    FakeBox *basic = network.addFixtureBox(QStringLiteral("basic")).value();
    EXPECT_EQ(fetch(basic->address(), basic->port(NetworkTargets::Port::Http), QStringLiteral("/")).status, 404);
}

TEST(FakeBox, SeveralBoxesShareThePortsOnTheirOwnAddresses)
{
    FakeBoxNetwork network;
    FakeBox *first = network.addFixtureBox(QStringLiteral("basic")).value();
    FakeBox *second = network.addFixtureBox(QStringLiteral("basic")).value();
    EXPECT_TRUE(first->address().isLoopback());
    // Addresses are handed out in the order boxes are added: with the network on .1, the first box
    // is on .2 and the second on .3.
    EXPECT_EQ(second->address().toIPv4Address(), first->address().toIPv4Address() + 1);
    EXPECT_EQ(network.networkAddress().toIPv4Address() + 1, first->address().toIPv4Address());
    EXPECT_EQ(first->port(NetworkTargets::Port::Http), second->port(NetworkTargets::Port::Http));
    EXPECT_EQ(fetch(second->address(), second->port(NetworkTargets::Port::Http), QStringLiteral("/html/index.html")).status, 200);
    // The fetch went to the second box, so an empty list here shows that the address alone decides
    // which box gets a request on the shared port.
    EXPECT_TRUE(first->service<WebInterfaceService>()->receivedRequests().isEmpty());

    network.applyToNetworkTargets();
    EXPECT_EQ(NetworkTargets::port(NetworkTargets::Port::Http), first->port(NetworkTargets::Port::Http));
    EXPECT_EQ(NetworkTargets::resolveFirst(NetworkTargets::standardBoxHostName()).value(), first->address());
    // The list comparison includes the order, so the destinations must follow the order in which
    // the boxes were added.
    EXPECT_EQ(NetworkTargets::probeBroadcastDestinations(), (QList<QHostAddress>{first->address(), second->address()}));
    EXPECT_EQ(NetworkTargets::ssdpAddress(), network.networkAddress());
    // These settings outlive the network object, so they are reset for the tests that follow in
    // this process. Loopback-only is set after the reset so that it is in force when the next test
    // starts.
    NetworkTargets::reset();
    NetworkTargets::setLoopbackOnly(true);
}

TEST(FakeBox, MissingFixtureIsReported)
{
    FakeBoxNetwork network;
    // Only ok() is looked at, since a failed result holds no box to use.
    EXPECT_FALSE(network.addFixtureBox(QStringLiteral("no-such-box")).ok());
}

TEST(FakeBox, NetworksOfOneProcessHaveAddressesOfTheirOwn)
{
    FakeBoxNetwork first;
    FakeBoxNetwork second;
    // Both networks must be alive at once here, since the point is that they can run side by side.
    EXPECT_NE(first.networkAddress(), second.networkAddress());
    // Slot 0 is a fixed choice, so its address can be compared with a literal, unlike the two
    // automatic slots above.
    EXPECT_EQ(FakeBoxNetwork(0).networkAddress(), QHostAddress(QStringLiteral("127.0.0.1")));
}
