/*
 * Checks how a job's option string and the stored settings become the values used for sending a
 * fax: decoded texts, dialable numbers, sides per copy and the destination number. Most tests are
 * tables of input and expected result, run through parsed() or directly through the function
 * concerned. An unset optional or a Number state tells a refused value from a usable one. The last
 * two tests go through the settings file, first written by key and then as literal XML, and read
 * it back with FaxSettings::read().
 */
#include "wexmurefax/FaxJobOptions.h"
#include "wexmurefax/FaxSettings.h"

#include "Library/TalvorenTools/HostDefaults/QVXHostPreferences.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Takes the same two steps for every case: CUPS option syntax and quoting first, then the meaning
// of the individual options.
FaxJobOptions parsed(const QByteArray &options) { return FaxJobOptions::fromOptions(CupsJobOptions::parse(options)); }

TEST(FaxJobOptionsTest, ValuesAreDecodedAndControlCharactersDropped)
{
    struct Case
    {
        QByteArray value;
        // Unset means the value was refused as a whole, which is different from an empty text.
        std::optional<QString> decoded;
    };
    // Percent sequences are decoded before control characters are dropped: "line%0AERROR:" first
    // gains a line break and then loses it, so the text stays on one line and cannot begin a
    // status line of its own. A percent sign without two hex digits, or bytes that are not
    // complete UTF-8, refuse the value.
    const QList<Case> cases = {
        {"Bäckerei", QStringLiteral("Bäckerei")},
        {"B%C3%A4ckerei%20M%C3%BCller", QStringLiteral("Bäckerei Müller")},
        {"line%0AERROR:%20injected", QStringLiteral("lineERROR: injected")},
        {"tab%09and%7Fdel", QStringLiteral("tabanddel")},
        {"100%", std::nullopt},
        {"%zz", std::nullopt},
        {"%C3", std::nullopt},  // half a character
        {"\xff\xfe", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(FaxOptionText::decoded(c.value), c.decoded);
    }
    EXPECT_EQ(FaxOptionText::decodedText("100%"), QStringLiteral("100%")) << "texts fall back to the value as given";
}

TEST(FaxJobOptionsTest, NumbersHoldOnlyWhatCanBeDialled)
{
    struct Case
    {
        QByteArray options;
        FaxJobOptions::Number phone;
        // The number without its separators. It stays empty when the state is Invalid or Absent.
        QString digits;
    };
    // Spaces, brackets, hyphens and slashes are removed, so "+49 (30) 123-45/67" becomes
    // "+49301234567", while a single letter makes the number Invalid instead of being skipped.
    // "Custom." is taken off before this check. "None" and a bare "Custom." count as no number
    // given, but an empty "phone=" is Invalid.
    const QList<Case> cases = {
        {"phone=0301234567", FaxJobOptions::Number::Valid, QStringLiteral("0301234567")},
        {"phone='+49 (30) 123-45/67'", FaxJobOptions::Number::Valid, QStringLiteral("+49301234567")},
        {"phone=%2B49%2030%201234", FaxJobOptions::Number::Valid, QStringLiteral("+49301234")},
        {"phone=*31#0301234", FaxJobOptions::Number::Valid, QStringLiteral("*31#0301234")},
        {"phone=0301234%0ANOTICE:x", FaxJobOptions::Number::Invalid, {}},
        {"phone=0800-FLOWERS", FaxJobOptions::Number::Invalid, {}},
        {"phone=%zz", FaxJobOptions::Number::Invalid, {}},
        {"phone=", FaxJobOptions::Number::Invalid, {}},
        // As a print dialog sends the printer description's text field.
        {"phone=Custom.0301234567", FaxJobOptions::Number::Valid, QStringLiteral("0301234567")},
        {"phone='Custom.+49 30 1234'", FaxJobOptions::Number::Valid, QStringLiteral("+49301234")},
        {"phone=None", FaxJobOptions::Number::Absent, {}},
        {"phone=Custom.", FaxJobOptions::Number::Absent, {}},
        {"phone=Custom.abc", FaxJobOptions::Number::Invalid, {}},
        {"faxTo=Anna", FaxJobOptions::Number::Absent, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.toStdString());
        const FaxJobOptions options = parsed(c.options);
        EXPECT_EQ(options.phoneState, c.phone);
        EXPECT_EQ(options.phone, c.digits);
    }
    EXPECT_EQ(parsed("faxPrefix=0 phone=1").prefix, QStringLiteral("0"));
    // The prefix goes through the same kind of check as the number and has its own state, so a bad
    // prefix is noticed even though the phone is valid.
    EXPECT_EQ(parsed("faxPrefix=0;rm phone=1").prefixState, FaxJobOptions::Number::Invalid);
    EXPECT_EQ(parsed("quilCallingMSN=987654").callingMSN, QStringLiteral("987654"));
    EXPECT_EQ(parsed("quilCallingMSN=+4930987654").callingMSN, std::nullopt) << "an MSN is dialled as it stands";
    // The order matters: 98%0A76 decodes to digits around a line break, and only after that is
    // dropped does 9876 pass as digits.
    EXPECT_EQ(parsed("quilCallingMSN=98%0A76").callingMSN, QStringLiteral("9876")) << "control characters are dropped first";
}

TEST(FaxJobOptionsTest, LineTitleAndSidesAsTheJobGivesThem)
{
    const FaxJobOptions options = parsed("quilCAPIControllerType=CapiCtrlVoIP quilLocalHeaderInfo=Firma%20M%C3%BCller "
                                         "quilLocalFaxNumber=%2B49%2030%20111 faxTo=Anna%0D "
                                         "com.apple.print.PrintSettings.PMTotalSidesImaged..n.=6 "
                                         "job-uuid=urn:uuid:5b7a");
    EXPECT_EQ(options.controllerType, QStringLiteral("CapiCtrlVoIP"));
    EXPECT_EQ(options.localHeaderInfo, QStringLiteral("Firma Müller"));
    // This number is kept as text: the plus sign and the spaces survive, unlike in phone, where
    // separators are removed.
    EXPECT_EQ(options.localFaxNumber, QStringLiteral("+49 30 111"));
    EXPECT_EQ(options.faxTo, QStringLiteral("Anna"));
    EXPECT_EQ(options.jobUUID, QStringLiteral("urn:uuid:5b7a"));
    // The default controller reads the same as no choice at all.
    EXPECT_EQ(parsed("quilCAPIControllerType=CapiCtrlDefault").controllerType, std::nullopt);

    // Total sides of all copies: T = sides / copies counts only when 1 <= T <= the pages made.
    EXPECT_EQ(options.sidesPerCopy(2, 3), 3);
    // The job names 6 sides. Two copies give 6 / 2 = 3, which fits three pages made but exceeds
    // two.
    EXPECT_EQ(options.sidesPerCopy(2, 2), std::nullopt);
    // 6 / 7 is 0 in whole numbers, below the lower bound of 1.
    EXPECT_EQ(options.sidesPerCopy(7, 3), std::nullopt);
    // Zero copies must be caught before the division.
    EXPECT_EQ(options.sidesPerCopy(0, 3), std::nullopt);
    EXPECT_EQ(parsed("com.apple.print.PrintSettings.PMTotalSidesImaged..n.=many").totalSides, std::nullopt);
    // Without a total there is nothing to divide, so the result is unset, not 0.
    EXPECT_EQ(parsed("").sidesPerCopy(1, 3), std::nullopt);
}

TEST(FaxJobOptionsTest, TheDestinationFollowsTheCountryOfTheSettingsOnly)
{
    struct Case
    {
        QString prefix, phone, country;
        // Unset when no number can be dialled from the given parts.
        std::optional<QString> dialled;
    };
    // With DE, +49301234567 loses its own country code and gains the trunk 0, giving 0301234567,
    // while +43123456 is foreign and gets 00 in front of 43. The prefix is put before the finished
    // number: "0" and 0301234567 give 00301234567. For US the result keeps the 1 and drops only
    // the plus sign. A plus sign without a known country cannot be resolved, and the 21-digit
    // number is refused although its country is known.
    const QList<Case> cases = {
        {{}, QStringLiteral("+49301234567"), QStringLiteral("DE"), QStringLiteral("0301234567")},
        {{}, QStringLiteral("+43123456"), QStringLiteral("DE"), QStringLiteral("0043123456")},
        {QStringLiteral("0"), QStringLiteral("+49301234567"), QStringLiteral("DE"), QStringLiteral("00301234567")},
        {{}, QStringLiteral("+12125550100"), QStringLiteral("US"), QStringLiteral("12125550100")},
        // Without a country the number is dialled as given, whatever the locale says.
        {{}, QStringLiteral("0301234567"), {}, QStringLiteral("0301234567")},
        {{}, QStringLiteral("+49301234567"), {}, std::nullopt},
        {{}, QStringLiteral("012345678901234567890"), QStringLiteral("DE"), std::nullopt},
        {{}, QStringLiteral("+331234"), QStringLiteral("FR"), std::nullopt},  // no rules for FR here
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.prefix + c.phone + QLatin1Char(' ') + c.country).toStdString());
        EXPECT_EQ(faxDestinationNumber(c.prefix, c.phone, c.country), c.dialled);
    }
}

TEST(FaxJobOptionsTest, SettingsComeFromTheBackendsDomain)
{
    TemporaryEnvironment environment;
    // Read before anything is stored: a missing file has to give empty settings, not a failure.
    EXPECT_TRUE(FaxSettings::read().telephoneCountry.isEmpty()) << "no file: no settings";
    ASSERT_TRUE(QVXHPPrepare().ok());
    for (const auto &[key, value] : QList<QPair<QString, QString>>{
             {QVXFaxTelephoneCountryKey, QStringLiteral("DE")},
             {QVXFaxCallingMSNKey, QStringLiteral("98 76 54")},
             {QVXFaxCAPIControllerTypeKey, QStringLiteral("CapiCtrlAnalogExtern")},
             {QVXFaxLocalHeaderInfoKey, QStringLiteral("Firma")},
             {QVXFaxNumberKey, QStringLiteral("+49 30 1111")}}) {
        // Stops at the first key that cannot be stored, naming it, since the checks below would
        // only repeat that failure.
        ASSERT_TRUE(QVXHPSetValue(key, value, QVXFaxDefaultsDomain).ok()) << key.toStdString();
    }

    const FaxSettings settings = FaxSettings::read();
    EXPECT_EQ(settings.telephoneCountry, QStringLiteral("DE"));
    // Stored as "98 76 54": the spaces are removed because this value is dialled, while the fax
    // number below keeps its spaces as text.
    EXPECT_EQ(settings.callingMSN, QStringLiteral("987654"));
    EXPECT_EQ(settings.controllerType, QStringLiteral("CapiCtrlAnalogExtern"));
    EXPECT_EQ(settings.localHeaderInfo, QStringLiteral("Firma"));
    EXPECT_EQ(settings.faxNumber, QStringLiteral("+49 30 1111"));

    // Read as root, the file is never reached through a symlink.
    const QString file = QVXHostPreferences::fileFor(QVXFaxDefaultsDomain);
    // The content stays reachable under the old name through the link, so the empty result below
    // means that the link was refused, not that the file was gone.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".real")));
    ASSERT_TRUE(QFile::link(file + QStringLiteral(".real"), file));
    EXPECT_TRUE(FaxSettings::read().telephoneCountry.isEmpty());
}

TEST(FaxJobOptionsTest, TheSettingsFileAsAnAdministratorWritesItByHand)
{
    // The readme's example.
    TemporaryEnvironment environment;
    ASSERT_TRUE(QVXHPPrepare().ok());
    QFile file(QVXHostPreferences::fileFor(QVXFaxDefaultsDomain));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The keys are spelled out here instead of using the constants, so changing a constant's text
    // would fail this test, just as it would stop existing files from being understood.
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>QVXTelephoneCountry</key><string>DE</string>
    <key>quilCallingMSN</key><string>1234567</string>
    <key>quilCAPIControllerType</key><string>CapiCtrlVoIP</string>
    <key>quilLocalHeaderInfo</key><string>Bäckerei Müller</string>
    <key>FaxNumber</key><string>+49 30 1234567</string>
</dict>
</plist>
)");
    // Closing writes out what QFile still buffers. Without it, read() could find an empty or
    // partial file.
    file.close();

    const FaxSettings settings = FaxSettings::read();
    EXPECT_EQ(settings.telephoneCountry, QStringLiteral("DE"));
    EXPECT_EQ(settings.callingMSN, QStringLiteral("1234567"));
    EXPECT_EQ(settings.controllerType, QStringLiteral("CapiCtrlVoIP"));
    // The umlauts are stored as plain UTF-8 and come back unchanged, with no percent encoding as
    // in job options.
    EXPECT_EQ(settings.localHeaderInfo, QStringLiteral("Bäckerei Müller"));
    EXPECT_EQ(settings.faxNumber, QStringLiteral("+49 30 1234567"));
}

} // namespace
