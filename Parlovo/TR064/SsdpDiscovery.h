#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// Finds TR-064 devices by SSDP: an M-SEARCH for the dslforum Internet gateway
// device, sent to NetworkTargets' SSDP address and port, and the unicast
// answers to it. Blocks the calling thread: each wait lasts `wait`; a wait
// without an answer sends the search again until `searches` have gone out
// (about 8 s in all when nobody answers); after an answer, the first quiet wait ends it.
namespace SsdpDiscovery {

struct Timing
{
    std::chrono::milliseconds wait{2000};
    int searches = 4;
};

// The search target the suite asks for.
inline const QByteArray searchTarget = QByteArrayLiteral("urn:dslforum-org:device:InternetGatewayDevice:1");
// Datagrams are read up to this size.
inline constexpr qsizetype receiveBufferSize = 1536;

struct Answer
{
    QString location;
    QString searchTarget;

    bool operator==(const Answer &) const = default;
};

// The search as sent to `address`:`port`, lines ended by CR LF, then an empty line.
QByteArray searchMessage(const QHostAddress &address, quint16 port);

// LOCATION and ST of one datagram, read as header lines by its length (a NUL
// byte is just a byte). Header names are matched ignoring case, values start
// after the blanks that follow the colon, a later header replaces an earlier
// one, and only lines ended by CR or LF inside the datagram count. Nothing when
// either header is missing or empty.
std::optional<Answer> parseAnswer(const QByteArray &datagram);

// The LOCATION URLs of the devices that answered, newest first; an answer that
// repeats an earlier one's location and search target, or whose location is no
// http(s) URL, is left out. Empty when nobody answered. Fails when the socket
// cannot be set up or NetworkTargets refuses the destination.
Result<QList<QUrl>> discover(const Timing &timing = {});

} // namespace SsdpDiscovery
