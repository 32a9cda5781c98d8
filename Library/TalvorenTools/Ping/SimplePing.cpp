/*
 * Sends ICMP echo requests over an unprivileged datagram socket and counts how many were answered.
 * SimplePing resolves the host, opens one socket, then alternates between sending a request and
 * waiting, so requests do not overlap. The address and the socket pass between the steps as plain
 * values, and SimplePing closes the socket after the loop. Each step reports failure as a result,
 * and the first failure ends the run.
 */
#include "Library/TalvorenTools/Ping/SimplePing.h"

#include "Platform/NetworkTargets.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr int receiveBufferBytes = 51200;
constexpr int largestDatagram = 2048;

// Zero bytes between the echo request's 8-byte header and the send time.
constexpr int paddingBytes = 20;

} // namespace

// Adds the words in host order, so the result must be stored with memcpy and without a byte swap;
// this works on either byte order. The 32-bit sum cannot overflow for inputs up to 128 KB, far
// above the 36 bytes used here.
quint16 in_cksum(const void *bytes, std::size_t length)
{
    const auto *data = static_cast<const unsigned char *>(bytes);
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < length; i += 2) {
        std::uint16_t word = 0;
        std::memcpy(&word, data + i, 2);
        sum += word;
    }
    if (i < length) {
        std::uint16_t word = 0;
        // Fills the word's first byte in memory and leaves the second zero, which is the padding
        // the checksum needs on either byte order.
        std::memcpy(&word, data + i, 1);
        sum += word;
    }
    // Folds the carries back into the low 16 bits. Words 0xFFFF and 0x0002 sum to 0x10001, fold to
    // 0x0002 and give 0xFFFD. The second fold is needed because the first can carry again: 0x1FFFF
    // becomes 0x10000, then 0x10001, whose low half 0x0001 gives 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<quint16>(~sum & 0xFFFF);
}

Result<sockaddr_in> LookupHostAddress(const QString &host)
{
    if (host.trimmed().isEmpty())
        return posixError(EINVAL, QStringLiteral("No host to ping"));
    QHostAddress address(host.trimmed());
    // A dotted IPv4 address skips the resolver; names and IPv6 literals go through it.
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol) {
        const Result<QList<QHostAddress>> resolved = NetworkTargets::resolve(host);
        if (!resolved.ok()) {
            if (resolved.error().is(QVXPlatformErrorDomain, QVXPlatformErrorHostNotFound))
                return posixError(EHOSTUNREACH, QStringLiteral("Cannot resolve %1").arg(host));
            return resolved.error();
        }
        // Cleared because it may still hold an IPv6 literal; after the loop, null then means that
        // no IPv4 address was found.
        address = QHostAddress();
        for (const QHostAddress &candidate : *resolved) {
            if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
                address = candidate;
                break;
            }
        }
        if (address.isNull())
            return posixError(EHOSTUNREACH, QStringLiteral("No IPv4 address for %1").arg(host));
    }
    // Checked after resolving, so a name is judged by the address it leads to and a dotted address
    // passes the same test.
    if (const VoidResult allowed = NetworkTargets::checkDestination(address); !allowed.ok())
        return allowed.error();
    sockaddr_in socketAddress {};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = htonl(address.toIPv4Address());
    return socketAddress;
}

Result<int> CreateSocketForCommunicationWithHost(const sockaddr_in &address)
{
    if (address.sin_family != AF_INET)
        return posixError(EINVAL, QStringLiteral("Not an IPv4 address"));
    const int socketFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (socketFd < 0)
        return posixError(errno, QStringLiteral("ICMP echo socket refused (is this group in net.ipv4.ping_group_range?)"));
    const int bufferBytes = receiveBufferBytes;
    // The result is ignored because the socket still works with the default buffer size.
    setsockopt(socketFd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    const timeval receiveTimeout {1, 0};
    // This one must succeed: without a time-out recv could block forever, and the wait loop would
    // never get to check its deadline or the stop flag.
    if (setsockopt(socketFd, SOL_SOCKET, SO_RCVTIMEO, &receiveTimeout, sizeof receiveTimeout) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        close(socketFd);
        return posixError(error, QStringLiteral("Cannot set the receive time-out"));
    }
    return socketFd;
}

VoidResult CreateAndSendICMPPacket(const sockaddr_in &address, quint16 sequence, int socket)
{
    unsigned char packet[SimplePingPacketSize] = {};
    icmphdr header {};
    header.type = ICMP_ECHO;
    header.code = 0;
    header.un.echo.id = static_cast<std::uint16_t>(getpid() & 0xFFFF);
    header.un.echo.sequence = sequence;
    std::memcpy(packet, &header, sizeof header);
    timeval now {};
    gettimeofday(&now, nullptr);
    const std::uint32_t sentAt[2] = {static_cast<std::uint32_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_usec)};
    // The time starts at byte 28, after 8 header and 20 padding bytes, and its 8 bytes end the
    // packet at 36.
    std::memcpy(packet + sizeof header + paddingBytes, sentAt, sizeof sentAt);
    // Computed last, over the finished packet and while its checksum field is still zero; a later
    // change to any byte would make it wrong.
    const quint16 checksum = in_cksum(packet, sizeof packet);
    std::memcpy(packet + offsetof(icmphdr, checksum), &checksum, sizeof checksum);

    const ssize_t sent = sendto(socket, packet, sizeof packet, 0, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    // A short send leaves errno unset, so EPERM stands in for it.
    if (sent < SimplePingPacketSize)
        return posixError(sent < 0 ? errno : EPERM, QStringLiteral("Cannot send the echo request"));
    return {};
}

Result<bool> WaitAndPrintICMPs(int socket, int timeoutSeconds, const std::atomic<bool> *stop)
{
    if (timeoutSeconds < 1)
        return posixError(EINVAL, QStringLiteral("Ping time-out below 1 s"));
    // The kernel gives a datagram ICMP socket its own identifier, as a port:
    // echo replies carry that one, not the identifier that was written.
    sockaddr_in own {};
    socklen_t ownLength = sizeof own;
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&own), &ownLength) != 0)
        return posixError(errno, QStringLiteral("Cannot read the ICMP socket's identifier"));

    bool answered = false;
    // A steady clock, so setting the system time neither shortens nor prolongs the wait.
    std::chrono::steady_clock::time_point started;
    bool firstAttempt = true;
    for (;;) {
        unsigned char datagram[largestDatagram];
        if (firstAttempt)
            started = std::chrono::steady_clock::now();
        firstAttempt = false;
        const ssize_t received = recv(socket, datagram, sizeof datagram, 0);
        // A receive time-out or a signal just leads to the deadline check below; other errors end
        // the wait with what was seen so far.
        if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return answered;
        // A datagram ICMP socket hands over the ICMP message without the IP header.
        if (received >= SimplePingPacketSize) {
            icmphdr reply {};
            std::memcpy(&reply, datagram, sizeof reply);
            // Both values are in network order, so they are compared without conversion. The loop
            // goes on after a match, so an answer does not shorten the wait.
            if (reply.type == ICMP_ECHOREPLY && reply.un.echo.id == own.sin_port)
                answered = true;
        }
        if (stop && stop->load())
            return answered;
        // Cut to whole seconds and checked between receives, so the wait can overrun: with a
        // time-out of 1 s and a message at 0.9 s, elapsed is 0 and another receive of up to 1 s
        // follows.
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        if (elapsed.count() >= timeoutSeconds)
            return answered;
    }
}

Result<int> SimplePing(const QString &host, int packets, int timeoutSeconds, const std::atomic<bool> *stop)
{
    if (host.trimmed().isEmpty() || packets < 1 || timeoutSeconds < 1)
        return posixError(EINVAL, QStringLiteral("Ping needs a host, at least one packet and a time-out of at least 1 s"));
    const Result<sockaddr_in> address = LookupHostAddress(host);
    if (!address.ok())
        return address.error();
    const Result<int> socketFd = CreateSocketForCommunicationWithHost(*address);
    if (!socketFd.ok())
        return socketFd.error();

    int answers = 0;
    std::optional<QVXError> failure;
    for (int index = 0; index < packets; ++index) {
        // The sequence number is the index cut to 16 bits, so it starts again at 0 after 65536
        // packets.
        if (const VoidResult sent = CreateAndSendICMPPacket(*address, static_cast<quint16>(index), *socketFd); !sent.ok()) {
            std::fprintf(stderr, "\nError: Unable to ping host: %s\n", std::strerror(sent.error().code()));
            // Kept and returned after the loop, so that the socket is closed on this path too.
            failure = sent.error();
            break;
        }
        const Result<bool> answered = WaitAndPrintICMPs(*socketFd, timeoutSeconds, stop);
        if (!answered.ok()) {
            std::fprintf(stderr, "\nError: Error waiting for packet response: %s\n", std::strerror(answered.error().code()));
            failure = answered.error();
            break;
        }
        if (*answered)
            ++answers;
    }
    close(*socketFd);
    // A failure replaces the count, even when earlier requests were answered.
    if (failure)
        return *failure;
    return answers;
}
