/*
 * Moves dictionaries over a stream socket as length-prefixed frames. Reading takes the 4-byte head
 * and then the body through readExactly; writing joins head and body in one buffer for writeAll.
 * Both loops call waitFor before each non-blocking transfer, and one deadline covers the whole
 * frame, so a peer that trickles bytes cannot stretch the time. A cut, oversized or undecodable
 * frame becomes a malformed-input error, a late one ETIMEDOUT.
 */
#include "Library/QVXHelperTool/QVXHelperToolFrame.h"

#include "Platform/PropertyList.h"

#include <QtEndian>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace QVXHelperToolFrame {
namespace {

using Clock = std::chrono::steady_clock;

QVXError frameError(const QString &text)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput, text);
}

// Waits until the socket is ready for `events` or the deadline has passed.
VoidResult waitFor(int socket, short events, Clock::time_point deadline)
{
    for (;;) {
        // Worked out anew on each round, so a poll cut short by a signal waits only for the rest.
        // Less than a whole millisecond rounds down to 0 and counts as late.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return QVXError(QVXPOSIXErrorDomain, ETIMEDOUT, QStringLiteral("the other side took too long"));
        pollfd entry{socket, events, 0};
        const int ready = ::poll(&entry, 1, int(left.count()));
        if (ready > 0)
            return {};
        if (ready < 0 && errno != EINTR)
            return posixError(errno, QStringLiteral("cannot wait for the socket"));
    }
}

VoidResult readExactly(int socket, char *into, qsizetype size, Clock::time_point deadline)
{
    qsizetype got = 0;
    while (got < size) {
        if (const VoidResult ready = waitFor(socket, POLLIN, deadline); !ready.ok())
            return ready;
        // MSG_DONTWAIT keeps a false "ready" from blocking past the deadline: EAGAIN leads back to
        // waitFor. A return of 0 means the peer has closed its side.
        const ssize_t n = ::recv(socket, into + got, size_t(size - got), MSG_DONTWAIT);
        if (n == 0)
            return frameError(QStringLiteral("the frame ends after %1 of %2 bytes").arg(got).arg(size));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return posixError(errno, QStringLiteral("cannot read the frame"));
        }
        got += n;
    }
    return {};
}

VoidResult writeAll(int socket, const QByteArray &bytes, Clock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (const VoidResult ready = waitFor(socket, POLLOUT, deadline); !ready.ok())
            return ready;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the process. A partial send only advances `sent`.
        const ssize_t n = ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return posixError(errno, QStringLiteral("cannot write the frame"));
        }
        sent += n;
    }
    return {};
}

} // namespace

Result<QVariantMap> read(int socket, qsizetype mostBytes, std::chrono::milliseconds time)
{
    // Head and body share this deadline: of 10 s, a head that arrives after 4 s leaves 6 s for the
    // body.
    const Clock::time_point deadline = Clock::now() + time;
    char head[4];
    if (const VoidResult got = readExactly(socket, head, sizeof head, deadline); !got.ok())
        return got.error();
    const quint32 length = qFromBigEndian<quint32>(head);
    // Checked before the body is allocated, so the peer's number cannot claim more memory than the
    // caller allows. Head bytes 00 00 01 00 mean 256.
    if (length > quint64(mostBytes))
        return frameError(QStringLiteral("a frame of %1 bytes is longer than the %2 taken").arg(length).arg(mostBytes));
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (const VoidResult got = readExactly(socket, body.data(), body.size(), deadline); !got.ok())
        return got.error();
    const Result<QVariant> parsed = PropertyList::parse(body);
    if (!parsed.ok())
        return frameError(QStringLiteral("the frame holds no property list: %1").arg(parsed.error().localizedDescription()));
    if (parsed->typeId() != QMetaType::QVariantMap)
        return frameError(QStringLiteral("the frame's property list is no dictionary"));
    return parsed->toMap();
}

VoidResult write(int socket, const QVariantMap &dictionary, std::chrono::milliseconds time)
{
    const Result<QByteArray> body = PropertyList::serialize(dictionary);
    if (!body.ok())
        return body.error();
    QByteArray frame(4, Qt::Uninitialized);
    // Counts the body alone: 300 bytes give the head 00 00 01 2C and a frame of 304 bytes.
    qToBigEndian<quint32>(quint32(body->size()), frame.data());
    frame.append(*body);
    return writeAll(socket, frame, Clock::now() + time);
}

} // namespace QVXHelperToolFrame
