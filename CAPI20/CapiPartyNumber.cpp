/*
 * Encodes digits as CAPI number structures, a length byte and type bytes before the digits: called
 * "30" becomes 03 80 33 30.
 */
#include "CAPI20/CapiPartyNumber.h"

namespace CapiPartyNumber {

QByteArray called(const QByteArray &digits)
{
    Q_ASSERT(digits.size() <= MaxDigits);
    return QByteArray(1, static_cast<char>(digits.size() + 1)) + '\x80' + digits;
}

QByteArray calling(const QByteArray &digits)
{
    Q_ASSERT(digits.size() <= MaxDigits);
    // The explicit size of 2 keeps the leading zero byte, which would otherwise end the literal.
    // Calling "30" becomes 04 00 80 33 30.
    return QByteArray(1, static_cast<char>(digits.size() + 2)) + QByteArray("\x00\x80", 2) + digits;
}

} // namespace CapiPartyNumber
