/*
 * Tests SSDP discovery on two levels: the text functions that parse an answer and build a search,
 * and the whole search against simulated boxes. The network tests share a fixture whose start()
 * adds the boxes, starts the network services and then points the process-wide NetworkTargets at
 * them, so that discover() reaches the fake responder. The responder's counters tell how many
 * searches really went out, which the returned list alone cannot show. TearDown puts the targets
 * back, since they would outlive the test.
 */
#include "Parlovo/TR064/SsdpDiscovery.h"
#include "Platform/NetworkTargets.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/tr064/SsdpResponder.h"
#include "tests/fakebox/tr064/TR064Service.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(SsdpAnswer, HeadersAreReadByLengthFromTerminatedLinesOnly)
{
    struct Case
    {
        const char *what;
        QByteArray datagram;
        std::optional<SsdpDiscovery::Answer> expected;
    };
    // The accepted cases all reduce to this one answer, however their headers are spelled, ordered
    // or ended.
    const SsdpDiscovery::Answer box{QStringLiteral("http://127.0.0.2:49000/tr64desc.xml"),
                                    QStringLiteral("urn:dslforum-org:device:InternetGatewayDevice:1")};
    // The datagram with a NUL needs QByteArrayLiteral: built from a plain C string it would end at
    // the NUL and lose both headers before the parser saw them.
    const Case cases[] = {
        {"a box's answer", "HTTP/1.1 200 OK\r\nLOCATION: http://127.0.0.2:49000/tr64desc.xml\r\nSERVER: x\r\n"
                           "ST: urn:dslforum-org:device:InternetGatewayDevice:1\r\n\r\n", box},
        {"any case, tabs and blanks, bare LF", "location:\t  http://127.0.0.2:49000/tr64desc.xml  \nSt:urn:dslforum-org:device:InternetGatewayDevice:1\n", box},
        {"a NUL byte inside", QByteArrayLiteral("HTTP/1.1 200 OK\r\nX-Junk: a\0b\r\nLOCATION: http://127.0.0.2:49000/tr64desc.xml\r\n"
                                                "ST: urn:dslforum-org:device:InternetGatewayDevice:1\r\n"), box},
        {"a later header replaces an earlier one", "LOCATION: http://127.0.0.9/old.xml\r\nST: old\r\n"
                                                   "LOCATION: http://127.0.0.2:49000/tr64desc.xml\r\n"
                                                   "ST: urn:dslforum-org:device:InternetGatewayDevice:1\r\n", box},
        {"the last line unterminated", "LOCATION: http://127.0.0.2:49000/tr64desc.xml\r\nST: urn:x", std::nullopt},
        {"no LOCATION", "HTTP/1.1 200 OK\r\nST: urn:x\r\n\r\n", std::nullopt},
        {"an empty ST", "LOCATION: http://127.0.0.2/\r\nST:   \r\n", std::nullopt},
        {"a header that only begins like ST", "LOCATION: http://127.0.0.2/\r\nSTATUS: ok\r\n", std::nullopt},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(SsdpDiscovery::parseAnswer(each.datagram), each.expected);
    }
}

TEST(SsdpAnswer, TheSearchAsksForTheGatewayDeviceAtTheTargetAddress)
{
    // Compared byte for byte, so the header order, the CRLF line ends and the closing blank line
    // are all fixed. HOST is put together from the two arguments.
    EXPECT_EQ(SsdpDiscovery::searchMessage(QHostAddress(QStringLiteral("239.255.255.250")), 1900),
              QByteArray("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
                         "ST: urn:dslforum-org:device:InternetGatewayDevice:1\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\n\r\n"));
}

class SsdpDiscoveryTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        NetworkTargets::reset();
        // Set again after the reset so that the tests that follow stay confined to loopback.
        NetworkTargets::setLoopbackOnly(true);
    }

    // Returns void because gtest's fatal assertions may only stand in void functions.
    void start(const QStringList &fixtures)
    {
        for (const QString &fixture : fixtures) {
            const Result<FakeBox *> added = m_network.addFixtureBox(fixture);
            ASSERT_TRUE(added.ok()) << qPrintable(added.error().localizedDescription());
        }
        const VoidResult started = m_network.startNetworkServices();
        ASSERT_TRUE(started.ok()) << qPrintable(started.error().localizedDescription());
        m_network.applyToNetworkTargets();
    }

    // The index follows the order of the names given to start().
    QUrl locationOf(int box) const { return QUrl(m_network.boxes()[box]->service<TR064Service>()->location()); }
    SsdpResponder *responder() const { return m_network.networkService<SsdpResponder>(); }

    FakeBoxNetwork m_network;
};

TEST_F(SsdpDiscoveryTest, EveryTR064BoxIsFoundOnceNewestFirst)
{
    // The web-interface box does not answer; the faulty box adds a duplicate and
    // answers without LOCATION, without ST, with an ftp location and cut short.
    start({QStringLiteral("tr064"), QStringLiteral("basic"), QStringLiteral("tr064faults")});
    // Four searches are allowed, but answers to the first one end the repetition, hence the single
    // search counted below.
    const Result<QList<QUrl>> found = SsdpDiscovery::discover({200ms, 4});
    ASSERT_TRUE(found.ok()) << qPrintable(found.error().toString());
    // Box 1 is missing because it does not answer, and the duplicate from box 2 is merged.
    EXPECT_EQ(*found, (QList<QUrl>{locationOf(2), locationOf(0)}));
    EXPECT_EQ(responder()->searchesReceived(), 1);
    EXPECT_EQ(responder()->malformedReceived(), 0);
}

TEST_F(SsdpDiscoveryTest, WithoutAnAnswerTheSearchGoesOutFourTimesAndNothingIsFound)
{
    start({QStringLiteral("basic")});
    const Result<QList<QUrl>> found = SsdpDiscovery::discover({50ms, 4});
    ASSERT_TRUE(found.ok());
    // Silence is a success with an empty list, not an error.
    EXPECT_TRUE(found->isEmpty());
    EXPECT_EQ(responder()->searchesReceived(), 4);
}

TEST_F(SsdpDiscoveryTest, ADestinationOffLoopbackIsRefusedInTests)
{
    start({QStringLiteral("tr064")});
    // Must follow start(), which sets the targets to the fake network.
    NetworkTargets::setSsdpAddress(QHostAddress(QStringLiteral("239.255.255.250")));
    const Result<QList<QUrl>> refused = SsdpDiscovery::discover({50ms, 1});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), QVXPlatformErrorDestinationRefused);
    // Zero shows that the refused search was not sent to the responder instead.
    EXPECT_EQ(responder()->searchesReceived(), 0);
}

} // namespace
