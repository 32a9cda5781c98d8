/*
 * Reads and writes CAPI messages byte by byte. parseHeader splits off the header fields and keeps
 * the whole message; a CapiWireReader then walks the parameters, and its caller checks ok() once
 * at the end, since a failed read returns zero or empty. A CapiWireWriter reserves the length word
 * first, and finish() fills it in last.
 */
#include "tests/fakebox/capi/CapiWire.h"

namespace {

// Does no bounds check; callers make sure that two bytes exist at the offset. The casts to quint8
// keep a byte such as 0x8c from being sign-extended.
quint16 wordAt(const QByteArray &bytes, qsizetype offset)
{
    return static_cast<quint16>(static_cast<quint8>(bytes[offset]) | (static_cast<quint8>(bytes[offset + 1]) << 8));
}

} // namespace

bool CapiWireMessage::parseHeader(const QByteArray &bytes, CapiWireMessage &into)
{
    if (bytes.size() < 8)
        return false;
    into.bytes = bytes;
    into.applId = wordAt(bytes, 2);
    into.command = static_cast<quint8>(bytes[4]);
    into.subcommand = static_cast<quint8>(bytes[5]);
    into.number = wordAt(bytes, 6);
    return true;
}

quint16 CapiWireMessage::declaredLength() const
{
    return wordAt(bytes, 0);
}

quint32 CapiWireMessage::address() const
{
    if (bytes.size() < 12)
        return 0;
    // The bytes 01 01 01 00 give 0x00010101. The cast to quint32 comes before the shift because a
    // quint16 would be promoted to a signed int.
    return wordAt(bytes, 8) | (quint32(wordAt(bytes, 10)) << 16);
}

bool CapiWireReader::take(qsizetype count)
{
    // A failure sticks: later reads fail too, even shorter ones that would fit, and the offset
    // stays where it was.
    if (!m_ok || m_offset + count > m_bytes.size()) {
        m_ok = false;
        return false;
    }
    return true;
}

quint8 CapiWireReader::byte()
{
    if (!take(1))
        return 0;
    return static_cast<quint8>(m_bytes[m_offset++]);
}

quint16 CapiWireReader::word()
{
    if (!take(2))
        return 0;
    const quint16 value = wordAt(m_bytes, m_offset);
    m_offset += 2;
    return value;
}

quint32 CapiWireReader::dword()
{
    // Two statements fix the order of the reads; within a single expression the compiler could
    // take the high word first.
    const quint32 low = word();
    const quint32 high = word();
    return low | (high << 16);
}

QByteArray CapiWireReader::structure()
{
    // The bytes ff 00 01 announce 256 bytes of content. An empty result can mean a zero length or
    // a failed read; only ok() tells them apart.
    qsizetype length = byte();
    if (length == 0xff)
        length = word();
    if (!take(length))
        return {};
    const QByteArray content = m_bytes.mid(m_offset, length);
    m_offset += length;
    return content;
}

CapiWireWriter::CapiWireWriter(quint16 applId, quint8 command, quint8 subcommand, quint16 number)
{
    word(0).word(applId).byte(command).byte(subcommand).word(number);
}

CapiWireWriter &CapiWireWriter::byte(quint8 value)
{
    m_bytes.append(static_cast<char>(value));
    return *this;
}

CapiWireWriter &CapiWireWriter::word(quint16 value)
{
    return byte(static_cast<quint8>(value & 0xff)).byte(static_cast<quint8>(value >> 8));
}

CapiWireWriter &CapiWireWriter::dword(quint32 value)
{
    return word(static_cast<quint16>(value & 0xffff)).word(static_cast<quint16>(value >> 16));
}

CapiWireWriter &CapiWireWriter::structure(const QByteArray &content)
{
    // 254 bytes still fit the short form; 255 would look like the escape byte, so that length is
    // written as ff ff 00.
    if (content.size() < 0xff) {
        byte(static_cast<quint8>(content.size()));
    } else {
        byte(0xff);
        word(static_cast<quint16>(content.size()));
    }
    return raw(content);
}

CapiWireWriter &CapiWireWriter::raw(const QByteArray &bytes)
{
    m_bytes.append(bytes);
    return *this;
}

QByteArray CapiWireWriter::finish(int declared)
{
    // A message of 300 bytes (0x012c) starts with 2c 01. Passing `declared` allows a header length
    // that differs from the real one.
    const auto length = static_cast<quint16>(declared >= 0 ? declared : m_bytes.size());
    m_bytes[0] = static_cast<char>(length & 0xff);
    m_bytes[1] = static_cast<char>(length >> 8);
    return m_bytes;
}

namespace CapiWire {

QList<Malformed> malformedMessages(quint16 applId)
{
    // The escape byte and a length of 65,535 with no content after them. finish() still writes the
    // true total, 15 bytes for the CONNECT_B3_IND, so the contradiction lies in the parameters,
    // not in the header.
    const QByteArray longest("\xff\xff\xff", 3);
    return {
        {"a CONNECT_B3_IND whose NCPI claims 65,535 bytes",
         CapiWireWriter(applId, ConnectB3, Ind, 1).dword(0x10101).raw(longest).finish()},
        {"a CONNECT_IND whose called party number claims 65,535 bytes",
         CapiWireWriter(applId, Connect, Ind, 2).dword(0x101).word(16).raw(longest).finish()},
        {"a MANUFACTURER_IND whose data claims 65,535 bytes",
         CapiWireWriter(applId, 0xff, Ind, 3).dword(1).dword(0x4d5641).dword(1).dword(2).raw(longest).finish()},
        {"command 0x00", CapiWireWriter(applId, 0x00, 0x00, 0).finish()},
        {"a management confirmation on the application's connection",
         CapiWireWriter(applId, Management, Conf, 0).word(0).word(0).word(0).word(0).finish()},
        {"a DATA_B3_CONF without its Info", CapiWireWriter(applId, DataB3, Conf, 4).dword(0x10101).word(0).finish()},
    };
}

} // namespace CapiWire
