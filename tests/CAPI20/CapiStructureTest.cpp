/*
 * Checks how structures are read from a decoded message and whether a message fits the codec's
 * buffer before it is encoded. InfoIndication decodes a complete INFO_IND and then lowers the
 * length in its header, so that the codec's pointer to the element stays while the message ends
 * earlier. CapiStructure::content must go by that length, and tells an empty structure from a
 * refused one.
 */
#include "CAPI20/CapiStructure.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An INFO_IND of ApplID 1 whose information element is `element` as it
// stands (its length in front), decoded by the codec; then the message is
// made `cut` bytes shorter, so the element reaches past its end.
struct InfoIndication
{
    explicit InfoIndication(const QByteArray &element, int cut = 0)
    {
        const QByteArray whole = QByteArray::fromHex("0000010008820900" "01010000" "7e00") + element;
        bytes.assign(whole.size(), 0);
        std::memcpy(bytes.data(), whole.constData(), bytes.size());
        // The first two bytes are still zero, and the decoder is to see the full length, even when
        // `cut` shortens the message afterwards.
        setLength(bytes.size());
        capi_message2cmsg(&message, bytes.data());
        // What counts as received is the length the header says.
        setLength(bytes.size() - static_cast<std::size_t>(cut));
    }

    void setLength(std::size_t length)
    {
        bytes[0] = static_cast<unsigned char>(length & 0xff);
        bytes[1] = static_cast<unsigned char>(length >> 8);
    }

    std::vector<unsigned char> bytes;
    _cmsg message {};
};

} // namespace

TEST(CapiStructure, ContentIsTakenOnlyWhereTheStructureLiesWithinTheMessage)
{
    struct Case
    {
        const char *what;
        QByteArray element;
        int cut;
        // No value means the structure was refused; an empty array is a valid structure without
        // content.
        std::optional<QByteArray> content;
    };
    // The element starts at offset 14. With "abc" it ends at 18, so a message of 17 bytes refuses
    // it. The long form cut by five leaves 15 bytes, which hold the 0xFF but not the length behind
    // it.
    const Case cases[] = {
        {"a short structure", QByteArray("\x03" "abc", 4), 0, QByteArray("abc")},
        {"an empty structure", QByteArray(1, '\0'), 0, QByteArray()},
        // Read by its first byte alone, this one would take 255 bytes.
        {"a structure in the long form", QByteArray("\xff\x03\x00" "xyz", 6), 0, QByteArray("xyz")},
        {"a structure one byte past the end", QByteArray("\x03" "abc", 4), 1, std::nullopt},
        {"a long form whose length is cut off", QByteArray("\xff\x03\x00" "xyz", 6), 5, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        InfoIndication indication(c.element, c.cut);
        ASSERT_EQ(indication.message.m, indication.bytes.data());
        EXPECT_EQ(CapiStructure::content(indication.message, indication.message.InfoElement), c.content);
    }
}

TEST(CapiStructure, AnAbsentStructureIsEmptyAndOneOutsideTheMessageIsRefused)
{
    InfoIndication indication(QByteArray("\x02" "ok", 3));
    EXPECT_EQ(CapiStructure::content(indication.message, nullptr), QByteArray());

    // Well formed in itself, but outside the message's buffer.
    const unsigned char elsewhere[] = {2, 'n', 'o'};
    EXPECT_EQ(CapiStructure::content(indication.message, elsewhere), std::nullopt);
    // The header is no structure.
    EXPECT_EQ(CapiStructure::content(indication.message, indication.bytes.data()), std::nullopt);

    // This message was never decoded, so it has no buffer a structure could lie in.
    _cmsg undecoded {};
    EXPECT_EQ(CapiStructure::content(undecoded, elsewhere), std::nullopt);
}

TEST(CapiStructure, OnlyMessagesThatFitTheCodecBufferAreEncoded)
{
    QByteArray userUserData;
    _cmsg message {};
    capi_fill_INFO_REQ(&message, 1, 0, 0x10101, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const auto fits = [&](const QByteArray &structure) {
        // The message keeps just the address, so the bytes are held in a variable that outlives
        // the call.
        userUserData = structure;
        message.Useruserdata = reinterpret_cast<unsigned char *>(userUserData.data());
        return CapiStructure::fitsCodecBuffer(message);
    };
    const auto longForm = [](int length) {
        return QByteArray(1, '\xff') + char(length & 0xff) + char(length >> 8) + QByteArray(length, 'u');
    };
    EXPECT_TRUE(fits(QByteArray(1, '\0')));
    // 254 is the longest content the one-byte length can express.
    EXPECT_TRUE(fits(QByteArray(1, char(254)).append(QByteArray(254, 'u'))));
    EXPECT_TRUE(fits(longForm(1900)));
    // The structure takes 2,003 bytes and is refused, while 1,903 pass.
    EXPECT_FALSE(fits(longForm(2000)));
    // The largest length the long form can hold; with its three-byte prefix the size no longer
    // fits in 16 bits, and a sum that wrapped round would look small.
    EXPECT_FALSE(fits(longForm(65535)));
}
