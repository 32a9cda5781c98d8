/*
 * Checks the pure text side of dialling, table by table: which texts may be dialled at all, and
 * which URL a selection or a contact's number turns into. fromSelection() yields a QUrl and
 * fromContactNumber() a plain string; both yield nothing when the text is not diallable, which the
 * tables mark with a null url.
 */
#include "DialPlugins/DialURLs.h"
#include "DialPlugins/TelURISchemeValidate.h"

#include <gtest/gtest.h>

namespace {

TEST(TelURISchemeValidate, NumbersAndDialURLsPassOtherTextsAndURLsDoNot)
{
    // Capital letters pass as in "0800 FLOWERS", while lower-case ones as in "123 abc" are refused
    // below. Schemes match in any case.
    for (const char *accepted : {"+49 (30) 123-456", "030/1234567", "0800 FLOWERS", "[0]30 123", "tel:030", "TEL:030",
                                 "callto:0301234", "dialwithfritz:030", "dialWithFritz:030;x-immediate", "030;45", "030.123"})
        EXPECT_TRUE(TelURISchemeValidate(QString::fromUtf8(accepted))) << accepted;
    for (const char *refused : {"123 abc", "030_123", "", "http://example.org", "file:///etc/passwd", "smb://host/share",
                                "mailto:x@example.org", "javascript:alert(1)", "030\t123", "030{1}", "0301234 ü"})
        EXPECT_FALSE(TelURISchemeValidate(QString::fromUtf8(refused))) << refused;
}

TEST(DialURLs, ASelectionBecomesATelURL)
{
    struct Case
    {
        const char *text;
        bool immediate;
        const char *url; // nullptr: nothing to dial
    };
    const Case cases[] = {
        {"030 123/45", true, "tel:030-123-45;x-immediate"},
        {"030 123/45", false, "tel:030-123-45"},
        {"  +49 (30) 123-456\n", false, "tel:+49-(30)-123-456"},
        {"030;123", false, "tel:030-123"},
        {"tel:030;phone-context=x", false, "tel:030;phone-context=x"},
        // A document's own x-immediate dials at once only when the user chose so; other parameters stay.
        {"tel:0900123;x-immediate", false, "tel:0900123"},
        {"tel:0900123;X-Immediate;ext=2", false, "tel:0900123;ext=2"},
        {"tel:0900123;x-immediate", true, "tel:0900123;x-immediate"},
        {"dialWithFritz:0900123;x-immediate", false, "dialwithfritz:0900123"},
        {"callto://0301234", false, "callto:0301234"},
        {"callto:+49301234", false, "callto:+49301234"},
        {"file:///etc/passwd", false, nullptr},
        {"http://example.org/tel:030", true, nullptr},
        {"", false, nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QUrl> url = DialURLs::fromSelection(QString::fromUtf8(c.text), c.immediate);
        if (!c.url) {
            EXPECT_FALSE(url) << c.text;
            continue;
        }
        // ASSERT rather than EXPECT, as the next line dereferences the optional.
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->toString(), QString::fromUtf8(c.url)) << c.text;
    }
}

TEST(DialURLs, AContactNumberBecomesADialWithFritzURL)
{
    struct Case
    {
        const char *number;
        bool immediate;
        const char *url;
    };
    // Here the scheme keeps its capitals, the result being a string that never passes through
    // QUrl. A semicolon becomes a dot, so "030;45" cannot start a parameter.
    const Case cases[] = {
        {"030 123/45", false, "dialWithFritz:030-123-45"},
        {"030 123/45", true, "dialWithFritz:030-123-45;x-immediate"},
        {"030;45", false, "dialWithFritz:030.45"},
        {"+49 30 1234567", true, "dialWithFritz:+49-30-1234567;x-immediate"},
        {"not a number", false, nullptr},
        {"", true, nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QString> url = DialURLs::fromContactNumber(QString::fromUtf8(c.number), c.immediate);
        if (!c.url)
            EXPECT_FALSE(url) << c.number;
        else
            EXPECT_EQ(url.value_or(QString()), QString::fromUtf8(c.url)) << c.number;
    }
}

} // namespace
