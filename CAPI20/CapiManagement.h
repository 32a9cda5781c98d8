#pragma once

#include <QByteArray>

#include <optional>

// The management messages of the remote CAPI port (command 0x20): an
// application's registration and release and the controller queries travel as
// requests the box confirms.
namespace CapiManagement {

enum Function : quint16 {
    Register = 0,
    Release = 1,
    Profile = 2,
    Manufacturer = 3,
    Version = 4,
    SerialNumber = 5,
};

inline constexpr unsigned char Command = 0x20;
// How long the box has to confirm a request.
inline constexpr int ConfirmationTimeoutMs = 2000;

// Requests, each exactly as long as its header says (20, 14 and 18 bytes).
// Registration values are cut to 16 bits.
QByteArray registerRequest(unsigned maxLogicalConnections, unsigned maxDataBlocks, unsigned maxDataBlockLength);
QByteArray releaseRequest(quint16 applId);
QByteArray queryRequest(Function function, quint32 controller);

struct Confirmation
{
    quint16 applId = 0;     // for registration: the ApplID the box assigned
    quint16 info = 0;       // 0 for success
    quint16 function = 0;
    QByteArray message;     // the whole confirmation, header included

    // Reads bytes of the message; 0 past its end.
    quint16 word(int offset) const;
    quint32 dword(int offset) const;
    // `length` bytes at `offset`, or nullopt when the confirmation is shorter.
    std::optional<QByteArray> bytes(int offset, int length) const;
};

// A management confirmation, or nullopt when the message is none (or too short to be one).
std::optional<Confirmation> parseConfirmation(const QByteArray &message);

// Sends the request on the stream handle and waits for its confirmation.
// Other messages that arrive meanwhile are passed over. nullopt when the write
// is short, the box does not confirm in time or the connection ends.
std::optional<Confirmation> exchange(int streamHandle, const QByteArray &request,
                                     int timeoutMs = ConfirmationTimeoutMs);

} // namespace CapiManagement
