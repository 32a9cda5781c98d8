#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

// DATA_B3_REQ and DATA_B3_IND as the box speaks them and as libcapi20's codec
// holds them. On the wire both are 22-byte messages with the data right
// behind. Where pointers are 64 bits wide the codec keeps the data's address
// in the 64-bit field at bytes 22-29 (a 30-byte message) and leaves the 32-bit
// field at bytes 12-15 at zero, as the CAPI 2.0 standard has it.
namespace CapiDataB3 {

inline constexpr qsizetype WireHeaderLength = 22;
inline constexpr qsizetype HostHeaderLength = sizeof(void *) == 8 ? 30 : 22;
// The most a DATA_B3_REQ may take on the wire, header and data.
inline constexpr qsizetype MaxWireLength = 128 + 2048;

bool isRequest(const unsigned char *message);
bool isIndication(const unsigned char *message);

// Writes the wire form of a DATA_B3_REQ from the codec (header and data) into
// `wire`, which holds MaxWireLength bytes. The data is taken from the 64-bit
// address field, or, when that is zero, from behind the message in the
// caller's buffer. Its length, or -1 when the message is malformed or longer
// than MaxWireLength.
qsizetype requestToWire(const unsigned char *message, unsigned char *wire);

// Rewrites a DATA_B3_IND of `received` bytes as it came from the box, in place,
// into the codec's form: the header with the address of the data, the data
// right behind it. false when the indication is malformed (its data length
// disagrees with what came) or does not fit `capacity`.
bool indicationFromWire(unsigned char *buffer, qsizetype received, qsizetype capacity);

// The DATA_B3_RESP of the application `applId` to a DATA_B3_IND as it came
// from the box, made from its first `headLength` bytes (the box's message
// number, NCCI and data handle): for an indication that never reaches the
// application. Nothing when the head is no DATA_B3_IND.
inline constexpr qsizetype ResponseLength = 14;
std::optional<std::array<unsigned char, ResponseLength>> responseToWireIndication(const unsigned char *head,
                                                                                   qsizetype headLength, quint16 applId);

} // namespace CapiDataB3
