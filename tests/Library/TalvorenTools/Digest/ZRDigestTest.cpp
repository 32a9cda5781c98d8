/*
 * Checks the MD5 and SHA-1 digests of ZRDigest against known values, and the lower-case hex text
 * made from raw bytes. The digest calls return raw bytes, so the tests pass them through the hex
 * helper before comparing.
 */
#include "Library/TalvorenTools/Digest/ZRDigest.h"

#include <gtest/gtest.h>

namespace {

struct Vector
{
    QByteArray data;
    const char *md5;
    const char *sha1;
};

TEST(ZRDigest, KnownVectorsAsLowerCaseHex)
{
    // 80 bytes, more than one 64-byte hash block, so state must carry over from one block to the
    // next.
    const QByteArray digits = QByteArray("1234567890").repeated(8);
    const Vector vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {digits, "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const Vector &vector : vectors) {
        SCOPED_TRACE(vector.data.left(20).constData());
        const QByteArray md5 = ZRDigest::md5Digest(vector.data);
        const QByteArray sha1 = ZRDigest::sha1Digest(vector.data);
        EXPECT_EQ(md5.size(), 16);
        EXPECT_EQ(sha1.size(), 20);
        EXPECT_EQ(ZRDigest::stringWithHexBytes(md5), QLatin1String(vector.md5));
        EXPECT_EQ(ZRDigest::stringWithHexBytes(sha1), QLatin1String(vector.sha1));
    }
}

TEST(ZRDigest, TheBoxLoginResponseDigest)
{
    // The digest input is the UTF-16 little-endian text "challenge-password".
    const QString input = QString::fromUtf8("1234567z-äbc");
    // size() counts 16-bit units, so the byte count is twice that: 12 characters give 24 bytes.
    const QByteArray utf16le(reinterpret_cast<const char *>(input.utf16()), input.size() * 2);
    EXPECT_EQ(ZRDigest::stringWithHexBytes(ZRDigest::md5Digest(utf16le)), QStringLiteral("9e224a41eeefa284df7bb0f26c2913e2"));
}

TEST(ZRDigest, HexTextOfBytes)
{
    EXPECT_EQ(ZRDigest::stringWithHexBytes(QByteArray()), QString(""));
    // The length is given because the data starts with a zero byte, where a C string would end.
    // Each byte must give two digits, so 0x0f becomes "0f".
    EXPECT_EQ(ZRDigest::stringWithHexBytes(QByteArray("\x00\x0f\xa0\xff", 4)), QStringLiteral("000fa0ff"));
}

} // namespace
