#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// CAPI 2.0 messages as the box reads and writes them: an 8-byte header
// (length, ApplID, command, subcommand, message number) and parameters, all
// little-endian; a structure is a length byte (0xff: a 16-bit length follows)
// and that many bytes. Written by hand on purpose: the simulated box must not
// share the client's codec, or the two would agree on the same mistakes.
struct CapiWireMessage
{
    quint16 applId = 0;
    quint8 command = 0;
    quint8 subcommand = 0;
    quint16 number = 0;
    QByteArray bytes;  // the whole message as it travelled

    static bool parseHeader(const QByteArray &bytes, CapiWireMessage &into);
    quint16 declaredLength() const;
    quint32 address() const;  // bytes 8-11: controller, PLCI or NCCI
};

// Reads parameters in order; any read past the end makes ok() false.
class CapiWireReader
{
public:
    explicit CapiWireReader(QByteArray bytes, qsizetype offset = 8) : m_bytes(std::move(bytes)), m_offset(offset) {}

    quint8 byte();
    quint16 word();
    quint32 dword();
    // The content of a structure, without its length.
    QByteArray structure();
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_offset >= m_bytes.size(); }
    qsizetype offset() const { return m_offset; }

private:
    bool take(qsizetype count);

    QByteArray m_bytes;
    qsizetype m_offset;
    bool m_ok = true;
};

class CapiWireWriter
{
public:
    CapiWireWriter(quint16 applId, quint8 command, quint8 subcommand, quint16 number);

    CapiWireWriter &byte(quint8 value);
    CapiWireWriter &word(quint16 value);
    CapiWireWriter &dword(quint32 value);
    CapiWireWriter &structure(const QByteArray &content);
    CapiWireWriter &raw(const QByteArray &bytes);
    // Sets the header's length to what is written so far, or to `declared`.
    QByteArray finish(int declared = -1);

private:
    QByteArray m_bytes;
};

// CAPI 2.0 commands and subcommands used by the box.
namespace CapiWire {
enum Command : quint8 {
    Alert = 0x01,
    Connect = 0x02,
    ConnectActive = 0x03,
    Disconnect = 0x04,
    Listen = 0x05,
    Info = 0x08,
    Management = 0x20,
    Facility = 0x80,
    ConnectB3 = 0x82,
    ConnectB3Active = 0x83,
    DisconnectB3 = 0x84,
    DataB3 = 0x86,
};
enum Subcommand : quint8 { Req = 0x80, Conf = 0x81, Ind = 0x82, Resp = 0x83 };

inline constexpr qsizetype DataB3HeaderLength = 22;

// Messages a broken or hostile box may send, each of which no decoder of the
// client may see: structures claiming up to 65,535 bytes in a short message,
// commands outside CAPI 2.0, a management confirmation nobody asked for, a
// confirmation cut short.
struct Malformed
{
    const char *what;
    QByteArray message;
};
QList<Malformed> malformedMessages(quint16 applId);
}
