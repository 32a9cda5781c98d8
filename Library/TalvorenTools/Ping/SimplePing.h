#pragma once

#include "Platform/Result.h"

#include <QString>

#include <netinet/in.h>

#include <atomic>
#include <cstddef>

// ICMP echo without administrator rights, through Linux's datagram ICMP socket
// (allowed for the groups in net.ipv4.ping_group_range). Failures are errors in
// the POSIX domain whose code is the errno value; a refused socket is such an
// error, never a crash, and callers read it as "no answer".
//
// The echo request is 36 bytes: type 8, code 0, checksum, identifier (the low
// 16 bits of the process id; the kernel replaces it with the socket's own),
// sequence number, 20 zero bytes, then the send time as seconds and
// microseconds (32 bits each, host byte order).
inline constexpr int SimplePingPacketSize = 36;

// Sends `packets` echo requests to `host` (a dotted address or a name resolved
// through NetworkTargets), waiting up to `timeoutSeconds` after each, and gives
// the number of requests that were answered. With `stop` set, each wait ends
// after its first receive attempt (at most 1 s). Blocks the calling thread.
Result<int> SimplePing(const QString &host, int packets, int timeoutSeconds, const std::atomic<bool> *stop = nullptr);

// The IPv4 address of a dotted address or host name; EHOSTUNREACH when a name
// does not resolve, EINVAL for no host. Destinations NetworkTargets refuses
// are refused here too.
Result<sockaddr_in> LookupHostAddress(const QString &host);
// A datagram ICMP socket with a 51,200-byte receive buffer and a 1 s receive
// time-out; the caller closes it.
Result<int> CreateSocketForCommunicationWithHost(const sockaddr_in &address);
// Builds and sends one echo request with the given sequence number.
VoidResult CreateAndSendICMPPacket(const sockaddr_in &address, quint16 sequence, int socket);
// Receives until `timeoutSeconds` whole seconds have passed since the first
// attempt (or after one attempt when `stop` is set); true when an echo reply
// carrying this socket's identifier arrived.
Result<bool> WaitAndPrintICMPs(int socket, int timeoutSeconds, const std::atomic<bool> *stop);
// The Internet checksum: the complemented one's-complement sum of 16-bit words
// in memory order, an odd last byte padded with zero.
quint16 in_cksum(const void *bytes, std::size_t length);
