#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <deque>

// The framing of CAPI messages on the box's remote CAPI port, after the Bluetooth
// CAPI Message Transport Protocol. Header byte: bits 7-6 size of the length field
// (01 one byte, 10 two bytes, 00 and 11 none and an empty payload), bits 5-2 block
// identifier, bits 1-0 continuation (00 last or only frame, 01 more follow,
// 10 and 11 discard the message). Lengths are little-endian.
namespace Cmtp {

inline constexpr qsizetype MaxMessageLength = 65535;
inline constexpr qsizetype SingleFrameHeaderLength = 3;

// Our frames are always single frames with a two-byte length: 0x80, low, high, message.
// Writes header and message into `frame` (which must hold length + 3 bytes);
// false when the message is longer than MaxMessageLength.
bool encodeSingleFrame(QByteArrayView message, char *frame);

} // namespace Cmtp

// Turns the received byte stream back into messages. Frames may arrive split or
// joined in any way; continued messages are joined per block identifier.
class CmtpReassembler
{
public:
    struct Fed
    {
        int completed = 0;   // messages that became ready
        int discarded = 0;   // messages dropped: cancelled by the sender or longer than a message can be
    };

    Fed feed(const char *data, qsizetype length);

    bool hasMessage() const { return !m_ready.empty(); }
    QByteArray takeMessage();

    // Bytes in complete messages not yet taken.
    qsizetype readyBytes() const { return m_readyBytes; }
    // True while a frame or a continued message is only partly received.
    bool insideMessage() const;

private:
    struct Block
    {
        QByteArray payload;
        bool active = false;
        bool overflowed = false;
    };

    // Consumes one complete frame at the front of m_input; false when it is incomplete.
    bool takeFrame(Fed &fed);
    void complete(QByteArray message, Fed &fed);

    QByteArray m_input;
    qsizetype m_consumed = 0;
    std::array<Block, 16> m_blocks;
    std::deque<QByteArray> m_ready;
    qsizetype m_readyBytes = 0;
};
