#pragma once

#include <QByteArray>

// Party numbers as CAPI 2.0 carries them in CONNECT_REQ and INFO_REQ: a
// structure of a length byte, the type of number and numbering plan (0x80:
// unknown type, unknown plan; 0x00 for a calling number, followed by its
// presentation and screening byte 0x80: allowed, network provided) and the
// digits.
namespace CapiPartyNumber {

// The most digits a structure holds.
inline constexpr qsizetype MaxDigits = 253;

// [n + 1] [0x80] [digits]; the digits must not be longer than MaxDigits.
QByteArray called(const QByteArray &digits);
// [n + 2] [0x00] [0x80] [digits]; the digits must not be longer than MaxDigits.
QByteArray calling(const QByteArray &digits);

} // namespace CapiPartyNumber
