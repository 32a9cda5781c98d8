/*
 * Checks the length-prefixed structures that a _cmsg points at, in both directions. content copies
 * a received structure out once its bounds are proved against the raw message, and fitsCodecBuffer
 * adds up the structures of an outgoing message before it is encoded. Both read the 16-bit length
 * form low byte first.
 */
#include "CAPI20/CapiStructure.h"

#include <cstdint>
#include <initializer_list>

namespace CapiStructure {

std::optional<QByteArray> content(const _cmsg &message, const unsigned char *structure)
{
    if (!structure)
        return QByteArray();
    if (!message.m)
        return std::nullopt;
    // Addresses as numbers: the structure may point anywhere.
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(message.m) + CAPI_MSG_BASELEN;
    // The end comes from the length field in the message itself, so the buffer at message.m must
    // really hold that many bytes.
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(message.m) + CAPIMSG_LEN(message.m);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(structure);
    if (at < begin || at >= end)
        return std::nullopt;
    std::uintptr_t start = at + 1;
    std::uintptr_t length = structure[0];
    if (length == 0xff) {
        // All three length bytes must lie before the end before the last two are read.
        if (end - at < 3)
            return std::nullopt;
        length = structure[1] | (structure[2] << 8);
        start = at + 3;
    }
    // start is at most end here, so the unsigned difference cannot wrap, as start + length might.
    if (end - start < length)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(start), static_cast<qsizetype>(length));
}

bool fitsCodecBuffer(const _cmsg &message)
{
    // The header, the numbers of CONNECT_REQ, and the lengths of its composed structures.
    constexpr std::size_t ReservedForNumbers = 48;
    std::size_t total = ReservedForNumbers;
    // These lengths are read without a bounds check, so each pointer must be null or name a
    // readable structure. The bytes 0xFF 0x2C 0x01 count as 3 + 300 = 303.
    for (const unsigned char *structure :
         {message.B1configuration, message.B2configuration, message.B3configuration, message.BC,
          message.BChannelinformation, message.CalledPartyNumber, message.CalledPartySubaddress,
          message.CallingPartyNumber, message.CallingPartySubaddress, message.ConnectedNumber,
          message.ConnectedSubaddress, message.FacilityConfirmationParameter, message.Facilitydataarray,
          message.FacilityIndicationParameter, message.FacilityRequestParameter, message.FacilityResponseParameters,
          message.Globalconfiguration, message.HLC, message.InfoElement, message.Keypadfacility, message.LLC,
          message.ManuData, message.NCPI, message.Useruserdata, message.SendingComplete}) {
        // An absent structure still takes its length byte.
        if (!structure)
            total += 1;
        else
            total += structure[0] == 0xff ? 3u + (structure[1] | (structure[2] << 8)) : 1u + structure[0];
    }
    return total <= CodecBufferBytes;
}

} // namespace CapiStructure
