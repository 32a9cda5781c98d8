#include "Platform/TextCodec.h"

#include <gtest/gtest.h>

using namespace TextCodec;

TEST(TextCodec, NamesAndNumbers)
{
    struct Case { const char *name; StringEncoding encoding; };
    for (const Case &c : {Case{"ISO-8859-1", ISOLatin1}, Case{"latin1", ISOLatin1}, Case{"utf-8", UTF8},
                          Case{"UTF8", UTF8}, Case{"iso-8859-15", ISOLatin9}, Case{"Windows-1252", WindowsCP1252},
                          Case{" us-ascii ", ASCII}}) {
        EXPECT_EQ(encodingForName(QString::fromLatin1(c.name)), c.encoding) << c.name;
    }
    EXPECT_FALSE(encodingForName(QStringLiteral("x-no-such-charset")).has_value());
    EXPECT_FALSE(encodingForName(QString()).has_value());
    EXPECT_EQ(nameForEncoding(ISOLatin9), QStringLiteral("iso-8859-15"));
    EXPECT_TRUE(nameForEncoding(9999).isEmpty());
}

TEST(TextCodec, RoundTripsInSingleByteEncodings)
{
    struct Case { StringEncoding encoding; QString text; QByteArray bytes; };
    const QList<Case> cases = {
        {ISOLatin1, QStringLiteral("Grüße"), QByteArray("Gr\xfc\xdf" "e")},
        {ISOLatin9, QStringLiteral("5 €"), QByteArray("5 \xa4")},
        {ISOLatin9, QStringLiteral("Œuvre"), QByteArray("\xbcuvre")},
        {WindowsCP1252, QStringLiteral("„Zitat“ €"), QByteArray("\x84Zitat\x93 \x80")},
        {UTF8, QStringLiteral("Grüße 😀"), QByteArray("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80")},
    };
    for (const Case &c : cases) {
        const Result<QByteArray> encoded = encode(c.text, c.encoding);
        ASSERT_TRUE(encoded.ok()) << c.encoding;
        EXPECT_EQ(*encoded, c.bytes) << c.encoding;
        const Result<QString> decoded = decode(c.bytes, c.encoding);
        ASSERT_TRUE(decoded.ok()) << c.encoding;
        EXPECT_EQ(*decoded, c.text) << c.encoding;
    }
}

TEST(TextCodec, EncodingFailsOnUnrepresentableCharacters)
{
    EXPECT_FALSE(encode(QStringLiteral("5 €"), ISOLatin1).ok());
    EXPECT_FALSE(encode(QStringLiteral("Ā"), WindowsCP1252).ok());
    EXPECT_FALSE(encode(QStringLiteral("😀"), ISOLatin9).ok());
    const Result<QByteArray> failed = encode(QStringLiteral("ü"), ASCII);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code(), QVXPlatformErrorNotRepresentable);
    EXPECT_TRUE(encode(QStringLiteral("a?b"), ISOLatin1).ok()) << "a real question mark is no substitution";
}

TEST(TextCodec, DecodingFailsOnInvalidBytes)
{
    EXPECT_FALSE(decode(QByteArray("\xc3\x28"), UTF8).ok());
    EXPECT_FALSE(decode(QByteArray("ab\xff"), UTF8).ok());
    EXPECT_TRUE(decode(QByteArray("\xff\xfe"), ISOLatin1).ok()) << "every byte is ISO Latin 1";
    EXPECT_FALSE(decode(QByteArray("abc"), 424242).ok());
}

TEST(TextCodec, PercentEscapingInTheBoxEncoding)
{
    const QByteArray formSafe = "-._*";
    EXPECT_EQ(percentEscape(QStringLiteral("Müller & Söhne=1"), ISOLatin1, formSafe).value(),
              QStringLiteral("M%FCller%20%26%20S%F6hne%3D1"));
    EXPECT_EQ(percentEscape(QStringLiteral("Müller"), UTF8, formSafe).value(), QStringLiteral("M%C3%BCller"));
    EXPECT_EQ(percentEscape(QStringLiteral("#96*5*"), UTF8, formSafe).value(), QStringLiteral("%2396*5*"));
    EXPECT_FALSE(percentEscape(QStringLiteral("€"), ISOLatin1, formSafe).ok());
}

TEST(TextCodec, PercentUnescaping)
{
    EXPECT_EQ(percentUnescape(QStringLiteral("M%FCller%20x"), ISOLatin1).value(), QStringLiteral("Müller x"));
    EXPECT_EQ(percentUnescape(QStringLiteral("M%C3%BCller ü"), UTF8).value(), QStringLiteral("Müller ü"));
    EXPECT_FALSE(percentUnescape(QStringLiteral("50%"), UTF8).ok());
    EXPECT_FALSE(percentUnescape(QStringLiteral("%G1"), UTF8).ok());
    EXPECT_FALSE(percentUnescape(QStringLiteral("%C3"), UTF8).ok()) << "a cut UTF-8 sequence";
}
