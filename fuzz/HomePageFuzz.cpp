// The box's home page: model name, firmware, language and login form. Small
// pages are read by the patterns as first written too, and must agree.
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHomePage.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxLogin.h"
#include "Library/TalvorenTools/Regex/QVXRegex.h"
#include "fuzz/FuzzInput.h"

namespace {

// The patterns read the rest of the page again from every place a match could
// start; small pages keep that quick.
constexpr qsizetype ComparedPageLength = 2048;

// Holds the page readers to the patterns' results, including whether anything was found: an empty
// optional and an empty string count as different.
void compareWithPatterns(const QString &page)
{
    static const QVXRegex productTable(QStringLiteral("<table ([^>]*)tProdukt[^>]>([^d]*)d([^>]*)>([^<\n\r]*)"));
    static const QVXRegex beforeFirmware(QStringLiteral(">([^<]*), (Firmware|Labor)"));
    static const QVXRegex firmware(QStringLiteral("(Firmware|Labor)(-| )(V|v)ersion[^[:digit:]]*([[:digit:]][[:digit:]])."
                                                  "([[:digit:]][[:digit:]]).([[:digit:]][[:digit:]][[:digit:]]*)([^<\n\r]*)"));
    static const QVXRegex sid(QStringLiteral("<input type=\"hidden\" name=\"sid\" value=\"([^>]*)\" id=\"uiPostSid\">"));

    std::optional<QString> name;
    // The product table wins; the text before ", Firmware" or ", Labor" counts only when no such
    // table matches.
    if (const std::optional<QStringList> groups = productTable.capturedSubstringsOfString(page))
        name = groups->at(4);
    else if (const std::optional<QStringList> groups = beforeFirmware.capturedSubstringsOfString(page))
        name = groups->at(1);
    FUZZ_CHECK(QVXFritzBoxHomePage::modelName(page) == name);

    // Groups 1 to 3 hold the word, the separator and the V, so the numbers start at group 4.
    // "Firmware-Version 29.04.87-123" gives box type 29, major 4, minor 87 and the rest "-123".
    const std::optional<QStringList> version = firmware.capturedSubstringsOfString(page);
    const std::optional<QVXFritzBoxHomePage::Firmware> read = QVXFritzBoxHomePage::firmware(page);
    FUZZ_CHECK(read.has_value() == version.has_value());
    if (read) {
        FUZZ_CHECK(read->boxType == version->at(4).toInt() && read->majorVersion == version->at(5).toInt()
                   && read->minorVersion == version->at(6).toInt() && read->modVersion == version->at(7).trimmed());
    }

    // A field with an empty value still matches and must give an empty id; only a page without the
    // field gives none.
    const std::optional<QStringList> field = sid.capturedSubstringsOfString(page);
    FUZZ_CHECK(QVXFritzBoxLogin::sessionIdOfPage(page) == (field ? std::optional<QString>(field->at(1)) : std::nullopt));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Bytes that are not valid UTF-8 become replacement characters, so the readers get a proper
    // string from any input.
    const QString page = QString::fromUtf8(FuzzInput::bytes(data, size));
    (void)QVXFritzBoxHomePage::modelName(page);
    (void)QVXFritzBoxHomePage::firmware(page);
    (void)QVXFritzBoxHomePage::callsListFilename(page, QStringLiteral("de"));
    (void)QVXFritzBoxHomePage::asksForPassword(page);
    // The readers above run on pages of any length; only this comparison is limited, counted in
    // UTF-16 units after decoding and not in input bytes.
    if (page.size() <= ComparedPageLength)
        compareWithPatterns(page);
    return 0;
}
