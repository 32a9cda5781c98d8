/*
 * Packs outgoing messages into single frames and rebuilds incoming ones from a byte stream cut at
 * random places. feed appends to m_input and runs takeFrame until no whole frame is left;
 * takeFrame gathers payloads per block and hands finished messages to complete, which queues them
 * for takeMessage in order of completion. The class has no lock, so its callers must keep calls on
 * one object from overlapping.
 */
#include "CAPI20/CmtpFraming.h"

#include <cstring>

namespace Cmtp {

bool encodeSingleFrame(QByteArrayView message, char *frame)
{
    if (message.size() > MaxMessageLength)
        return false;
    // The check above keeps the size within 16 bits. A message of 300 bytes gets the header 0x80
    // 0x2C 0x01.
    const auto length = static_cast<quint16>(message.size());
    frame[0] = static_cast<char>(0x80);
    frame[1] = static_cast<char>(length & 0xff);
    frame[2] = static_cast<char>(length >> 8);
    if (!message.isEmpty())
        std::memcpy(frame + SingleFrameHeaderLength, message.data(), static_cast<size_t>(message.size()));
    return true;
}

} // namespace Cmtp

namespace {

struct FrameHeader
{
    qsizetype headerLength = 1;
    qsizetype payloadLength = 0;
    int block = 0;
    int continuation = 0;
};

// Decodes the header at `bytes`; false when more bytes are needed to know the payload length.
bool decodeHeader(const unsigned char *bytes, qsizetype available, FrameHeader &header)
{
    const unsigned char first = bytes[0];
    // For example 0x45 is 01 0001 01 in bits: a one-byte length, block 1, more frames to follow.
    header.block = (first >> 2) & 0x0f;
    header.continuation = first & 0x03;
    switch (first >> 6) {
    case 1:
        if (available < 2)
            return false;
        header.headerLength = 2;
        header.payloadLength = bytes[1];
        return true;
    case 2:
        if (available < 3)
            return false;
        header.headerLength = 3;
        header.payloadLength = bytes[1] | (bytes[2] << 8);
        return true;
    default:
        header.headerLength = 1;
        header.payloadLength = 0;
        return true;
    }
}

} // namespace

CmtpReassembler::Fed CmtpReassembler::feed(const char *data, qsizetype length)
{
    Fed fed;
    if (m_consumed > 0 && m_consumed == m_input.size()) {
        m_input.clear();
        m_consumed = 0;
    }
    m_input.append(data, length);
    // Frames are stepped over by advancing m_consumed and removed together after the loop, so the
    // buffer is not shifted for each one.
    while (takeFrame(fed)) {
    }
    // Keep the unconsumed tail at the front so the buffer does not grow.
    if (m_consumed > 0) {
        m_input.remove(0, m_consumed);
        m_consumed = 0;
    }
    return fed;
}

bool CmtpReassembler::takeFrame(Fed &fed)
{
    const qsizetype available = m_input.size() - m_consumed;
    if (available <= 0)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(m_input.constData()) + m_consumed;
    FrameHeader header;
    // Nothing has changed yet at this point, so an incomplete frame is simply decoded again from
    // its first byte at the next feed.
    if (!decodeHeader(bytes, available, header) || available < header.headerLength + header.payloadLength)
        return false;

    const char *payload = reinterpret_cast<const char *>(bytes) + header.headerLength;
    // The block number has four bits, 0 to 15, and so always falls within the 16 entries.
    Block &block = m_blocks[static_cast<size_t>(header.block)];
    switch (header.continuation) {
    case 0:
        if (block.active) {
            // The last frame counts towards the limit too: 65000 bytes gathered and 600 more make
            // 65600, above 65535, and the message is dropped.
            const bool tooLong = block.overflowed
                                 || block.payload.size() + header.payloadLength > Cmtp::MaxMessageLength;
            QByteArray message = tooLong ? QByteArray() : block.payload + QByteArray(payload, header.payloadLength);
            block = Block();
            if (tooLong)
                ++fed.discarded;
            else
                complete(std::move(message), fed);
        } else {
            complete(QByteArray(payload, header.payloadLength), fed);
        }
        break;
    case 1:
        block.active = true;
        // An overflowed block frees its payload but stays active, so the remaining frames of that
        // message are swallowed and it counts as one discard when its last frame or a cancel
        // arrives.
        if (!block.overflowed && block.payload.size() + header.payloadLength > Cmtp::MaxMessageLength) {
            block.overflowed = true;
            block.payload = QByteArray();
        }
        if (!block.overflowed)
            block.payload.append(payload, header.payloadLength);
        break;
    default:
        // Cancelling a block that was gathering nothing drops no message and is not counted.
        if (block.active)
            ++fed.discarded;
        block = Block();
        break;
    }
    m_consumed += header.headerLength + header.payloadLength;
    return true;
}

void CmtpReassembler::complete(QByteArray message, Fed &fed)
{
    // A frame without payload carries no message.
    if (message.isEmpty())
        return;
    // Must change together with m_ready, because the stream thread pauses receiving by this sum.
    m_readyBytes += message.size();
    m_ready.push_back(std::move(message));
    ++fed.completed;
}

QByteArray CmtpReassembler::takeMessage()
{
    // Call this only when hasMessage is true; taking the front of an empty deque is undefined.
    QByteArray message = std::move(m_ready.front());
    m_ready.pop_front();
    m_readyBytes -= message.size();
    return message;
}

bool CmtpReassembler::insideMessage() const
{
    if (m_input.size() > m_consumed)
        return true;
    for (const Block &block : m_blocks) {
        if (block.active)
            return true;
    }
    return false;
}
