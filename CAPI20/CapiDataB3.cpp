/*
 * Converts data messages between the box's layout, with the data behind a 22-byte header, and the
 * codec's, where the header carries a pointer to the data. Requests are copied into a separate
 * wire buffer, while indications are rewritten inside their receive buffer, which therefore needs
 * room for the longer header. An indication that is not passed on can still be answered from its
 * unconverted header.
 */
#include "CAPI20/CapiDataB3.h"

#include <capi20.h>

#include <cstdint>
#include <cstring>

namespace CapiDataB3 {

bool isRequest(const unsigned char *message)
{
    return message[4] == CAPI_DATA_B3 && message[5] == CAPI_REQ;
}

bool isIndication(const unsigned char *message)
{
    return message[4] == CAPI_DATA_B3 && message[5] == CAPI_IND;
}

qsizetype requestToWire(const unsigned char *message, unsigned char *wire)
{
    auto *bytes = const_cast<unsigned char *>(message);
    const qsizetype length = CAPIMSG_LEN(bytes);
    if (length < WireHeaderLength)
        return -1;
    // With 22 header bytes and a limit of 2176, at most 2154 bytes of data pass.
    const qsizetype dataLength = CAPIMSG_DATALEN(bytes);
    if (WireHeaderLength + dataLength > MaxWireLength)
        return -1;

    const unsigned char *data = message + length;
    if constexpr (sizeof(void *) == 8) {
        // The 64-bit field ends at byte 29, so it exists only in a message of at least 30 bytes.
        // In a shorter one those bytes are already the data behind the message.
        if (length >= HostHeaderLength) {
            if (const quint64 address = CAPIMSG_U64(bytes, 22); address != 0)
                data = reinterpret_cast<const unsigned char *>(static_cast<std::uintptr_t>(address));
        }
    } else {
        if (const quint32 address = CAPIMSG_U32(bytes, 12); address != 0)
            data = reinterpret_cast<const unsigned char *>(static_cast<std::uintptr_t>(address));
    }

    std::memcpy(wire, message, WireHeaderLength);
    // The copied header still has the codec's length, 30 where pointers are 64 bits wide, and may
    // hold a local address. Neither applies on the wire, so both are overwritten.
    capimsg_setu16(wire, 0, static_cast<_cword>(WireHeaderLength));
    capimsg_setu32(wire, 12, 0);
    if (dataLength > 0)
        std::memcpy(wire + WireHeaderLength, data, static_cast<size_t>(dataLength));
    return WireHeaderLength + dataLength;
}

bool indicationFromWire(unsigned char *buffer, qsizetype received, qsizetype capacity)
{
    if (received < WireHeaderLength)
        return false;
    const qsizetype length = CAPIMSG_LEN(buffer);
    const qsizetype dataLength = CAPIMSG_DATALEN(buffer);
    // A header length of 22 and a data length of 100 require exactly 122 received bytes, and a
    // capacity of 130 where the codec's header takes 30.
    if (length < WireHeaderLength || length > received || received - length != dataLength
        || HostHeaderLength + dataLength > capacity)
        return false;

    unsigned char *data = buffer + HostHeaderLength;
    // The data must move before the address is written, since bytes 22-29 may still hold its first
    // 8 bytes. Source and destination can overlap, hence memmove.
    if (dataLength > 0 && length != HostHeaderLength)
        std::memmove(data, buffer + length, static_cast<size_t>(dataLength));
    capimsg_setu16(buffer, 0, static_cast<_cword>(HostHeaderLength));
    if constexpr (sizeof(void *) == 8) {
        capimsg_setu32(buffer, 12, 0);
        capimsg_setu64(buffer, 22, static_cast<_cqword>(reinterpret_cast<std::uintptr_t>(data)));
    } else {
        capimsg_setu32(buffer, 12, static_cast<_cdword>(reinterpret_cast<std::uintptr_t>(data)));
    }
    return true;
}

std::optional<std::array<unsigned char, ResponseLength>> responseToWireIndication(const unsigned char *head,
                                                                                   qsizetype headLength, quint16 applId)
{
    // The length is tested first because isIndication() reads bytes 4 and 5, and the data handle
    // is read from bytes 18-19 below.
    if (headLength < WireHeaderLength || !isIndication(head))
        return std::nullopt;
    std::array<unsigned char, ResponseLength> response {};
    unsigned char *bytes = response.data();
    auto *indication = const_cast<unsigned char *>(head);
    capimsg_setu16(bytes, 0, static_cast<_cword>(ResponseLength));
    capimsg_setu16(bytes, 2, applId);
    bytes[4] = CAPI_DATA_B3;
    bytes[5] = CAPI_RESP;
    capimsg_setu16(bytes, 6, CAPIMSG_MSGID(indication));
    capimsg_setu32(bytes, 8, CAPIMSG_NCCI(indication));
    capimsg_setu16(bytes, 12, CAPIMSG_U16(indication, 18));
    return response;
}

} // namespace CapiDataB3
