#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHomePage.h"

#include <gtest/gtest.h>

namespace {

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

INSTANTIATE_TEST_SUITE_P(Pages, FirmwareTest,
                         ::testing::Values(FirmwareCase{">FRITZ!Box, Firmware-Version 29.04.80</p>", 29, 4, 80, ""},
                                           FirmwareCase{"Labor-Version 54.04.86-12345</td>", 54, 4, 86, "-12345"},
                                           FirmwareCase{"Firmware version 84.05.50 rev 2 \r\n", 84, 5, 50, "rev 2"}));

TEST(HomePageTest, PagesWithoutAFirmwareVersion)
{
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
    EXPECT_FALSE(QVXFritzBoxHomePage::callsListFilename(english, QStringLiteral("de")).has_value());
    EXPECT_FALSE(QVXFritzBoxHomePage::callsListFilename(german, QStringLiteral("en")).has_value());
    EXPECT_TRUE(QVXFritzBoxHomePage::asksForPassword(QStringLiteral("<input type=\"password\" id=\"uiPostPassword\">")));
    EXPECT_FALSE(QVXFritzBoxHomePage::asksForPassword(german));
}

} // namespace
