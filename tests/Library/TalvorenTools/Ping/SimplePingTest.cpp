/*
 * Checks the ping functions from the inside out: the checksum over known bytes, the refusal of bad
 * arguments and of foreign addresses, and finally real echo requests to loopback. The last group
 * needs an ICMP socket, which the system may deny to ordinary users, so its fixture probes for one
 * and skips those tests if it is refused. The other tests run without that permission.
 */
#include "Library/TalvorenTools/Ping/SimplePing.h"
#include "Platform/NetworkTargets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The bytes of a checksum as in_cksum leaves it for the packet.
QByteArray checksumBytes(const QByteArray &data)
{
    // Copying the value's bytes as they lie in memory compares what would go into the packet,
    // whatever the host's byte order.
    const quint16 checksum = in_cksum(data.constData(), static_cast<std::size_t>(data.size()));
    return QByteArray(reinterpret_cast<const char *>(&checksum), 2);
}

TEST(SimplePing, InternetChecksum)
{
    // RFC 1071's example: words 0001 f203 f4f5 f6f7 sum to ddf2, complemented 220d.
    EXPECT_EQ(checksumBytes(QByteArray::fromHex("0001f203f4f5f6f7")), QByteArray::fromHex("220d"));
    // An odd last byte is padded with zero: 0001 + f200 = f201, complemented 0dfe.
    EXPECT_EQ(checksumBytes(QByteArray::fromHex("0001f2")), QByteArray::fromHex("0dfe"));
    // Nothing sums to 0000, complemented ffff.
    EXPECT_EQ(checksumBytes(QByteArray()), QByteArray::fromHex("ffff"));
    // Carries wrap around: ffff + 0001 = 0001 after folding, complemented fffe.
    EXPECT_EQ(checksumBytes(QByteArray::fromHex("ffff0001")), QByteArray::fromHex("fffe"));
    // A message with its checksum in place sums to zero.
    QByteArray message = QByteArray::fromHex("0800000012340001") + QByteArray(28, '\x5a');
    // Bytes 2 and 3 are the checksum field and must be zero while the sum is made; the argument is
    // computed before replace() writes into them.
    message.replace(2, 2, checksumBytes(message));
    EXPECT_EQ(in_cksum(message.constData(), static_cast<std::size_t>(message.size())), 0);
}

TEST(SimplePing, MissingArgumentsAreRefused)
{
    // Each of the three SimplePing calls spoils one argument: the host, the number of requests,
    // then the last value.
    EXPECT_EQ(SimplePing(QString(), 1, 2).error().code(), EINVAL);
    EXPECT_EQ(SimplePing(QStringLiteral("127.0.0.1"), 0, 2).error().code(), EINVAL);
    EXPECT_EQ(SimplePing(QStringLiteral("127.0.0.1"), 1, 0).error().code(), EINVAL);
    EXPECT_EQ(LookupHostAddress(QStringLiteral(" ")).error().code(), EINVAL);
    EXPECT_EQ(WaitAndPrintICMPs(-1, 0, nullptr).error().code(), EINVAL);
}

TEST(SimplePing, AddressesOffLoopbackAreNeverPinged)
{
    // The box's factory address under the tests' loopback-only rule.
    const Result<int> answers = SimplePing(NetworkTargets::factoryAddress().toString(), 1, 2);
    ASSERT_FALSE(answers.ok());
    // The platform's own error domain shows that its address rule refused the ping.
    EXPECT_EQ(answers.error().domain(), QVXPlatformErrorDomain);
    EXPECT_FALSE(LookupHostAddress(QStringLiteral("fritz.box")).ok());

    const Result<sockaddr_in> loopback = LookupHostAddress(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(loopback.ok());
    EXPECT_EQ(ntohl(loopback->sin_addr.s_addr), 0x7F000001u);
    EXPECT_TRUE(LookupHostAddress(QStringLiteral("localhost")).ok());
}

class LoopbackPing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tries the very call the tests depend on. Skipping in SetUp keeps the test body from
        // running.
        const Result<int> probe = CreateSocketForCommunicationWithHost(*LookupHostAddress(QStringLiteral("127.0.0.1")));
        if (!probe.ok()) {
            GTEST_SKIP() << "unprivileged ICMP echo sockets are refused here (" << std::strerror(probe.error().code())
                         << "): net.ipv4.ping_group_range does not include group " << getgid()
                         << "; scripts/test opens it inside its network namespace";
        }
        // The probe served its purpose; the tests open sockets of their own.
        close(*probe);
    }
};

TEST_F(LoopbackPing, EveryRequestIsAnswered)
{
    // The flag is already true when the pings start, and the full number of answers is still
    // expected.
    const std::atomic<bool> stop{true};
    const Result<int> one = SimplePing(QStringLiteral("127.0.0.1"), 1, 2, &stop);
    ASSERT_TRUE(one.ok()) << qPrintable(one.error().toString());
    EXPECT_EQ(*one, 1);

    const Result<int> three = SimplePing(QStringLiteral("localhost"), 3, 1, &stop);
    ASSERT_TRUE(three.ok()) << qPrintable(three.error().toString());
    EXPECT_EQ(*three, 3);
}

// Silence is a successful result holding false, not an error, so callers must check both levels.
TEST_F(LoopbackPing, WaitingWithoutARequestSeesNoAnswer)
{
    const sockaddr_in address = *LookupHostAddress(QStringLiteral("127.0.0.1"));
    const int socketFd = *CreateSocketForCommunicationWithHost(address);
    const std::atomic<bool> stop{true};
    const Result<bool> answered = WaitAndPrintICMPs(socketFd, 2, &stop);
    ASSERT_TRUE(answered.ok());
    EXPECT_FALSE(*answered);

    // Sent and awaited on the same socket, which shows that the earlier wait failed for lack of a
    // request and not because of the socket.
    ASSERT_TRUE(CreateAndSendICMPPacket(address, 7, socketFd).ok());
    EXPECT_TRUE(WaitAndPrintICMPs(socketFd, 2, &stop).value());
    close(socketFd);
}

} // namespace
