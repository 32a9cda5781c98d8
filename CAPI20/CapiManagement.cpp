/*
 * Builds the management requests, sends one over a stream and waits for the confirmation. The
 * requests share a 14-byte frame, to which registration and queries append their parameters. A
 * reply is accepted only after its length and command bytes are checked, and its fields are then
 * read through bounds-checked accessors.
 */
#include "CAPI20/CapiManagement.h"

#include "CAPI20/CapiStream.h"
#include "Platform/Log.h"

#include <capi20.h>

#include <cerrno>
#include <chrono>

namespace CapiManagement {
namespace {

constexpr quint16 Selector = 0x0002;

// Here `length` must be 14 + parameterLength. The outer length at byte 10 counts the function
// word, the inner length byte and the parameters: for a registration it is 3 + 6 = 9, byte 13
// holds 6, and the message ends after byte 19.
QByteArray request(int length, quint16 applId, Function function, int parameterLength)
{
    QByteArray message(length, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(message.data());
    capimsg_setu16(bytes, 0, static_cast<_cword>(length));
    capimsg_setu16(bytes, 2, applId);
    capimsg_setu8(bytes, 4, Command);
    capimsg_setu8(bytes, 5, CAPI_REQ);
    capimsg_setu16(bytes, 6, 0);
    capimsg_setu16(bytes, 8, Selector);
    capimsg_setu8(bytes, 10, static_cast<_cbyte>(3 + parameterLength));
    capimsg_setu16(bytes, 11, function);
    capimsg_setu8(bytes, 13, static_cast<_cbyte>(parameterLength));
    return message;
}

} // namespace

QByteArray registerRequest(unsigned maxLogicalConnections, unsigned maxDataBlocks, unsigned maxDataBlockLength)
{
    QByteArray message = request(20, 0, Register, 6);
    auto *bytes = reinterpret_cast<unsigned char *>(message.data());
    capimsg_setu16(bytes, 14, static_cast<_cword>(maxLogicalConnections & 0xffff));
    capimsg_setu16(bytes, 16, static_cast<_cword>(maxDataBlocks & 0xffff));
    capimsg_setu16(bytes, 18, static_cast<_cword>(maxDataBlockLength & 0xffff));
    return message;
}

QByteArray releaseRequest(quint16 applId)
{
    return request(14, applId, Release, 0);
}

QByteArray queryRequest(Function function, quint32 controller)
{
    QByteArray message = request(18, 0, function, 4);
    capimsg_setu32(reinterpret_cast<unsigned char *>(message.data()), 14, controller);
    return message;
}

quint16 Confirmation::word(int offset) const
{
    // A 15-byte message still gives word(13), but word(14) returns 0. Since 0 can also be a real
    // value, a caller that must tell the two apart needs bytes().
    if (offset + 2 > message.size())
        return 0;
    return CAPIMSG_U16(reinterpret_cast<unsigned char *>(const_cast<char *>(message.constData())), offset);
}

quint32 Confirmation::dword(int offset) const
{
    if (offset + 4 > message.size())
        return 0;
    return CAPIMSG_U32(reinterpret_cast<unsigned char *>(const_cast<char *>(message.constData())), offset);
}

std::optional<QByteArray> Confirmation::bytes(int offset, int length) const
{
    if (offset + length > message.size())
        return std::nullopt;
    return message.mid(offset, length);
}

std::optional<Confirmation> parseConfirmation(const QByteArray &message)
{
    // Header, Info, and the function at bytes 13-14.
    if (message.size() < 15)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const unsigned char *>(message.constData());
    if (bytes[4] != Command || bytes[5] != CAPI_CONF)
        return std::nullopt;
    Confirmation confirmation;
    // The message has to be stored first, because word() reads from it. The minimum of 15 bytes
    // ensures that an info of 0 was really sent and is not the past-the-end result.
    confirmation.message = message;
    confirmation.applId = confirmation.word(2);
    confirmation.info = confirmation.word(8);
    confirmation.function = confirmation.word(13);
    return confirmation;
}

std::optional<Confirmation> exchange(int streamHandle, const QByteArray &request, int timeoutMs)
{
    if (write_capi(streamHandle, request.constData(), request.size()) != request.size())
        return std::nullopt;
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole exchange, so messages passed over do not extend the wait. The
    // steady clock keeps it unaffected by changes to the system time.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QByteArray buffer(512, '\0');
    while (true) {
        const auto left = std::chrono::duration<double>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        // The remaining seconds are split for timeval: 1.5 becomes 1 second and 500000
        // microseconds.
        const timeval timeout {static_cast<time_t>(left), static_cast<suseconds_t>((left - static_cast<time_t>(left)) * 1e6)};
        if (wait_for_capi(streamHandle, &timeout) != 1)
            break;
        const qint64 length = read_capi(streamHandle, buffer.data(), buffer.size());
        // EMSGSIZE does not end the wait: such a message is skipped like an empty read, and the
        // loop goes on until the deadline. Any other read error gives up.
        if (length < 0 && errno != EMSGSIZE)
            break;
        if (length <= 0)
            continue;
        // Cutting the buffer to the bytes read matters, as the parser and its accessors take the
        // message size as their limit.
        if (std::optional<Confirmation> confirmation = parseConfirmation(buffer.left(length)))
            return confirmation;
        Log::debug(QStringLiteral("capi20"), QStringLiteral("passed over a message while waiting for a management confirmation"));
    }
    return std::nullopt;
}

} // namespace CapiManagement
