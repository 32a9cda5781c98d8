/*
 * Exercises the conversion of DATA_B3 messages between the codec's in-memory form and the bytes
 * exchanged with the box. Requests are encoded by libcapi20, passed to requestToWire and inspected
 * field by field; indications are written by hand in wire form, converted in place by
 * indicationFromWire and then decoded by the codec. On the wire the data follows a 22-byte header,
 * while in memory the header is longer because it holds a full address.
 */
#include "CAPI20/CapiDataB3.h"

#include <QByteArray>

#include <capi20.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A DATA_B3_REQ as libcapi20's codec encodes it for this process.
std::vector<unsigned char> codecRequest(const QByteArray &data, quint16 handle)
{
    _cmsg cmsg;
    std::memset(&cmsg, 0, sizeof cmsg);
    capi_cmsg_header(&cmsg, 1, CAPI_DATA_B3, CAPI_REQ, 9, 0x10101);
    cmsg.Data = reinterpret_cast<unsigned char *>(const_cast<char *>(data.constData()));
    cmsg.DataLength = static_cast<_cword>(data.size());
    cmsg.DataHandle = handle;
    // The message holds the address of the data, not the data, so 200 bytes suffice even for a
    // 2,154-byte request. `data` has to stay alive for as long as the message's data is read.
    std::vector<unsigned char> message(200);
    capi_cmsg2message(&cmsg, message.data());
    return message;
}

} // namespace

TEST(CapiDataB3, TheCodecKeepsTheDataAddressWhereThisProcessNeedsIt)
{
    const QByteArray data(160, 'a');
    const std::vector<unsigned char> message = codecRequest(data, 3);
    EXPECT_EQ(CAPIMSG_LEN(const_cast<unsigned char *>(message.data())), CapiDataB3::HostHeaderLength);
}

TEST(CapiDataB3, ARequestGoesToTheBoxAsHeaderAndData)
{
    for (const int length : {0, 160, 2048, 2154}) {
        QByteArray data(length, '\0');
        // Multiplying by 7 runs through 256 different byte values before repeating, so data copied
        // from a shifted position does not compare equal.
        for (int i = 0; i < length; ++i)
            data[i] = static_cast<char>(i * 7);
        const std::vector<unsigned char> message = codecRequest(data, 42);
        std::vector<unsigned char> wire(CapiDataB3::MaxWireLength);
        ASSERT_EQ(CapiDataB3::requestToWire(message.data(), wire.data()), 22 + length) << length;
        // The total length counts the header alone; the data has its own length field at offset
        // 16. With 160 bytes of data the fields say 22 and 160, and requestToWire returns 182.
        EXPECT_EQ(CAPIMSG_LEN(wire.data()), 22);
        EXPECT_EQ(CAPIMSG_U32(wire.data(), 12), 0u) << "no address on the wire";
        EXPECT_EQ(CAPIMSG_DATALEN(wire.data()), length);
        EXPECT_EQ(CAPIMSG_U16(wire.data(), 18), 42);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(wire.data()) + 22, length), data);
    }
    // 22 + 2,154 = 2,176 bytes is the longest request accepted; one byte more gives -1.
    const std::vector<unsigned char> tooLong = codecRequest(QByteArray(2155, 'x'), 1);
    std::vector<unsigned char> wire(CapiDataB3::MaxWireLength);
    EXPECT_EQ(CapiDataB3::requestToWire(tooLong.data(), wire.data()), -1);
}

TEST(CapiDataB3, DataBehindAShortRequestIsTakenFromTheCallersBuffer)
{
    std::vector<unsigned char> message(22 + 4, 0);
    // A total length of 22 means there is no 64-bit address field, so the data is taken from
    // directly behind the header.
    capimsg_setu16(message.data(), 0, 22);
    capimsg_setu8(message.data(), 4, CAPI_DATA_B3);
    capimsg_setu8(message.data(), 5, CAPI_REQ);
    capimsg_setu16(message.data(), 16, 4);
    std::memcpy(message.data() + 22, "wxyz", 4);
    std::vector<unsigned char> wire(CapiDataB3::MaxWireLength);
    ASSERT_EQ(CapiDataB3::requestToWire(message.data(), wire.data()), 26);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(wire.data()) + 22, 4), QByteArray("wxyz"));
}

TEST(CapiDataB3, AnIndicationFromTheBoxDecodesWithItsDataInPlace)
{
    for (const int length : {160, 2048}) {
        // The buffer is larger than the message because the data moves back to make room for the
        // longer header.
        std::vector<unsigned char> buffer(2176, 0);
        capimsg_setu16(buffer.data(), 0, 22);
        capimsg_setu8(buffer.data(), 4, CAPI_DATA_B3);
        capimsg_setu8(buffer.data(), 5, CAPI_IND);
        capimsg_setu32(buffer.data(), 8, 0x10101);
        capimsg_setu16(buffer.data(), 16, static_cast<_cword>(length));
        capimsg_setu16(buffer.data(), 18, 5);
        QByteArray data(length, '\0');
        for (int i = 0; i < length; ++i)
            data[i] = static_cast<char>(255 - i % 251);
        std::memcpy(buffer.data() + 22, data.constData(), static_cast<size_t>(length));

        ASSERT_TRUE(CapiDataB3::indicationFromWire(buffer.data(), 22 + length, 2176)) << length;
        _cmsg cmsg;
        std::memset(&cmsg, 0, sizeof cmsg);
        capi_message2cmsg(&cmsg, buffer.data());
        EXPECT_EQ(cmsg.DataLength, length);
        EXPECT_EQ(cmsg.DataHandle, 5);
        EXPECT_EQ(cmsg.adr.adrNCCI, 0x10101u);
        ASSERT_EQ(cmsg.Data, buffer.data() + CapiDataB3::HostHeaderLength);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(cmsg.Data), length), data);
    }
}

TEST(CapiDataB3, MalformedOrOversizedIndicationsAreRefused)
{
    std::vector<unsigned char> buffer(2048, 0);
    capimsg_setu16(buffer.data(), 0, 22);
    capimsg_setu8(buffer.data(), 4, CAPI_DATA_B3);
    capimsg_setu8(buffer.data(), 5, CAPI_IND);
    capimsg_setu16(buffer.data(), 16, 10);
    EXPECT_FALSE(CapiDataB3::indicationFromWire(buffer.data(), 22 + 9, 2048)) << "fewer bytes than its data length";
    EXPECT_FALSE(CapiDataB3::indicationFromWire(buffer.data(), 22 + 11, 2048)) << "more bytes than its data length";
    EXPECT_FALSE(CapiDataB3::indicationFromWire(buffer.data(), 20, 2048)) << "shorter than its header";
    // The wire form takes 2,042 of the 2,048 bytes, and the six left over are too few for the
    // longer header.
    capimsg_setu16(buffer.data(), 16, 2020);
    EXPECT_FALSE(CapiDataB3::indicationFromWire(buffer.data(), 22 + 2020, 2048)) << "no room for the codec's header";
}
