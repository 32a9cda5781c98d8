/*
 * Checks what is read out of the box's HTML pages: model name, firmware, call list file name,
 * password field and session id. Fixed pages with known results come first. The readers are then
 * run on random pages against regular expressions, whose answers serve as the expected ones, and
 * last on long pages full of unfinished matches. Each reader takes the page's text and returns a
 * value, so no box or model is needed and the tests share no state.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHomePage.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "Library/TalvorenTools/Regex/QVXRegex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A name of nullopt means that the page must give no name at all, which is not the same as an
// empty one.
struct ModelCase
{
    const char *page;
    std::optional<QString> name;
};

class ModelNameTest : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(ModelNameTest, ReadsTheProductTableOrTheTextBeforeTheFirmware)
{
    EXPECT_EQ(QVXFritzBoxHomePage::modelName(QString::fromUtf8(GetParam().page)), GetParam().name);
}

// Two ways to a name are covered: the cell of the product table, and the text between the last ">"
// and ", Firmware" or ", Labor". The Speedport page has no table, so its name is what stands
// between "<p>" and the comma.
INSTANTIATE_TEST_SUITE_P(
    Pages, ModelNameTest,
    ::testing::Values(
        // The cell's text ends at the end of its line; an "n" or "r" in the name is part of it.
        ModelCase{"<table class=\"tProdukt\"><tr><td>FRITZ!Box Fon WLAN 7170</td></tr></table>",
                  QStringLiteral("FRITZ!Box Fon WLAN 7170")},
        ModelCase{"<table class=\"tProdukt\"><tr><td>FRITZ!Box Fon WLAN 7390\r\nmore</td></tr>",
                  QStringLiteral("FRITZ!Box Fon WLAN 7390")},
        ModelCase{"<p>Speedport W 920V, Firmware-Version 29.04.80</p>", QStringLiteral("Speedport W 920V")},
        ModelCase{"<b>FRITZ!Box Fon, Labor-Version 54.04.86-12345</b>", QStringLiteral("FRITZ!Box Fon")},
        ModelCase{"<p>Telefonie</p>", std::nullopt}));

struct FirmwareCase
{
    const char *page;
    int boxType;
    int major;
    int minor;
    const char *mod;
};

class FirmwareTest : public ::testing::TestWithParam<FirmwareCase>
{
};

TEST_P(FirmwareTest, ReadsTypeVersionsAndTheRestOfTheLine)
{
    const FirmwareCase &c = GetParam();
    const std::optional<QVXFritzBoxHomePage::Firmware> firmware = QVXFritzBoxHomePage::firmware(QString::fromUtf8(c.page));
    ASSERT_TRUE(firmware.has_value());
    EXPECT_EQ(firmware->boxType, c.boxType);
    EXPECT_EQ(firmware->majorVersion, c.major);
    EXPECT_EQ(firmware->minorVersion, c.minor);
    EXPECT_EQ(firmware->modVersion, QString::fromUtf8(c.mod));
}

// The numbers lose their leading zero, so "29.04.80" becomes 29, 4 and 80. The rest of the line is
// trimmed: " rev 2 " before the line break gives "rev 2", while the hyphen of "-12345" stays.
INSTANTIATE_TEST_SUITE_P(Pages, FirmwareTest,
                         ::testing::Values(FirmwareCase{">FRITZ!Box, Firmware-Version 29.04.80</p>", 29, 4, 80, ""},
                                           FirmwareCase{"Labor-Version 54.04.86-12345</td>", 54, 4, 86, "-12345"},
                                           FirmwareCase{"Firmware version 84.05.50 rev 2 \r\n", 84, 5, 50, "rev 2"}));

TEST(HomePageTest, PagesWithoutAFirmwareVersion)
{
    // The first page has the word but only two numbers, the second has all three numbers but
    // neither "Firmware" nor "Labor" before them.
    EXPECT_FALSE(QVXFritzBoxHomePage::firmware(QStringLiteral("Firmware-Version 4.80")).has_value());
    EXPECT_FALSE(QVXFritzBoxHomePage::firmware(QStringLiteral("Version 29.04.80")).has_value());
}

TEST(HomePageTest, LanguageOfThePage)
{
    const QString german = QStringLiteral("<li>Telefonie</li>");
    const QString english = QStringLiteral("<li>Telephony</li>");
    EXPECT_EQ(QVXFritzBoxHomePage::callsListFilename(german, QStringLiteral("de")),
              QStringLiteral("FRITZ!Box_Anrufliste.csv"));
    EXPECT_EQ(QVXFritzBoxHomePage::callsListFilename(english, QStringLiteral("en")),
              QStringLiteral("FRITZ!Box_Calllist.csv"));
    // The page's own words and the language code have to agree. A mismatch gives no file name
    // rather than that of either language.
    EXPECT_FALSE(QVXFritzBoxHomePage::callsListFilename(english, QStringLiteral("de")).has_value());
    EXPECT_FALSE(QVXFritzBoxHomePage::callsListFilename(german, QStringLiteral("en")).has_value());
    EXPECT_TRUE(QVXFritzBoxHomePage::asksForPassword(QStringLiteral("<input type=\"password\" id=\"uiPostPassword\">")));
    EXPECT_FALSE(QVXFritzBoxHomePage::asksForPassword(german));
}

} // namespace

namespace {

// The patterns as first written; the page is read in one pass with the same results.
std::optional<QString> modelNameByPattern(const QString &page)
{
    // Group 4 is the cell's text. In tProdukt"><tr><td>Box the single [^>] takes the quote, group
    // 2 takes "<tr><t" up to the first "d", group 3 stays empty, and group 4 reads "Box".
    static const QVXRegex productTable(QStringLiteral("<table ([^>]*)tProdukt[^>]>([^d]*)d([^>]*)>([^<\n\r]*)"));
    static const QVXRegex beforeFirmware(QStringLiteral(">([^<]*), (Firmware|Labor)"));
    // Tried only when the table did not match, so a page with both gives the table's name.
    if (const std::optional<QStringList> groups = productTable.capturedSubstringsOfString(page))
        return groups->at(4);
    if (const std::optional<QStringList> groups = beforeFirmware.capturedSubstringsOfString(page))
        return groups->at(1);
    return std::nullopt;
}

std::optional<QStringList> firmwareByPattern(const QString &page)
{
    // The word, the separator and the "V" take groups 1 to 3, so type, major, minor and the rest
    // of the line are 4 to 7. The unescaped dots take any character but a null, and the minor
    // version may have more than two digits.
    static const QVXRegex pattern(
        QStringLiteral("(Firmware|Labor)(-| )(V|v)ersion[^[:digit:]]*([[:digit:]][[:digit:]])."
                       "([[:digit:]][[:digit:]]).([[:digit:]][[:digit:]][[:digit:]]*)([^<\n\r]*)"));
    return pattern.capturedSubstringsOfString(page);
}

std::optional<QString> sessionIdByPattern(const QString &page)
{
    // Returns whatever stands in the value, hexadecimal or not; whether it is a session id is a
    // separate question, answered by isSessionId.
    static const QVXRegex pattern(QStringLiteral("<input type=\"hidden\" name=\"sid\" value=\"([^>]*)\" id=\"uiPostSid\">"));
    const std::optional<QStringList> groups = pattern.capturedSubstringsOfString(page);
    return groups ? std::optional<QString>(groups->at(1)) : std::nullopt;
}

} // namespace

TEST(HomePageTest, PagesAreReadAsTheirPatternsReadThem)
{
    // Pages stitched from the pieces the patterns look for, in every order.
    const QStringList pieces = {
        QStringLiteral("<table "), QStringLiteral("tProdukt"), QStringLiteral("\""), QStringLiteral(">"),
        QStringLiteral("d"), QStringLiteral("<"), QStringLiteral("\n"), QStringLiteral("\r"),
        QStringLiteral(", Firmware"), QStringLiteral(", Labor"), QStringLiteral("Firmware"), QStringLiteral("Labor"),
        QStringLiteral("-"), QStringLiteral(" "), QStringLiteral("V"), QStringLiteral("v"), QStringLiteral("ersion"),
        QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("."), QStringLiteral("x"), QStringLiteral("é"),
        QStringLiteral("😀"), QStringLiteral("<input type=\"hidden\" name=\"sid\" value=\""),
        QStringLiteral("\" id=\"uiPostSid\">"), QStringLiteral("0123456789abcdef"), QStringLiteral("Box 7390"),
        QString(QChar(0)),  // which no "." of a pattern takes
    };
    // A fixed seed gives the same pages on each run, so a failure can be repeated. The generator's
    // numbers are used directly because the standard's distributions may differ between libraries.
    std::mt19937 random(2026);
    for (int page = 0; page < 20000; ++page) {
        QString text;
        // Between 1 and 24 pieces, so a page is never empty.
        const int count = 1 + int(random() % 24);
        for (int i = 0; i < count; ++i)
            text += pieces[int(random() % pieces.size())];
        SCOPED_TRACE(text.toStdString());
        ASSERT_EQ(QVXFritzBoxHomePage::modelName(text), modelNameByPattern(text));
        ASSERT_EQ(QVXFritzBoxLogin::sessionIdOfPage(text), sessionIdByPattern(text));
        const std::optional<QVXFritzBoxHomePage::Firmware> firmware = QVXFritzBoxHomePage::firmware(text);
        const std::optional<QStringList> groups = firmwareByPattern(text);
        ASSERT_EQ(firmware.has_value(), groups.has_value());
        if (firmware) {
            ASSERT_EQ(firmware->boxType, groups->at(4).toInt());
            ASSERT_EQ(firmware->majorVersion, groups->at(5).toInt());
            ASSERT_EQ(firmware->minorVersion, groups->at(6).toInt());
            // The pattern keeps the spaces around the rest of the line, while the reader drops
            // them.
            ASSERT_EQ(firmware->modVersion, groups->at(7).trimmed());
        }
    }
}

TEST(HomePageTest, APageMadeOfPlacesWhereAMatchCouldStartIsNotRecognised)
{
    // Each took seconds as a pattern, reading the rest of the page again from every such place.
    const QString tables = QStringLiteral("<table ").repeated(100000 / 7);
    // The divisors are the lengths of the repeated pieces, so each page has about 100000
    // characters: here 100000 / 39 = 2564 copies, or 99996 characters.
    const QString fields = QStringLiteral("<input type=\"hidden\" name=\"sid\" value=\"").repeated(100000 / 39);
    const QString versions = QStringLiteral("Firmware-Version ").repeated(100000 / 17);
    const QString stretches = QStringLiteral(">").repeated(100000);
    EXPECT_FALSE(QVXFritzBoxHomePage::modelName(tables).has_value());
    EXPECT_FALSE(QVXFritzBoxHomePage::modelName(stretches).has_value());
    EXPECT_FALSE(QVXFritzBoxLogin::sessionIdOfPage(fields).has_value());
    EXPECT_FALSE(QVXFritzBoxHomePage::firmware(versions).has_value());
    // A real table behind 14285 false starts must still be found. A reader that merely gave up on
    // such pages would pass the checks above and fail here.
    EXPECT_EQ(QVXFritzBoxHomePage::modelName(tables + QStringLiteral("tProdukt\"><tr><td>FRITZ!Box 7390</td>")),
              QStringLiteral("FRITZ!Box 7390"));
}
