#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHomePage.h"

#include "Library/TalvorenTools/FritzBox/QVXForwardSearch.h"

#include <algorithm>

// The home page is read by three patterns, each matched here in one pass over
// the page with the result a POSIX regular expression gives (its leftmost,
// longest match). Run as regular expressions they read the rest of the page
// again from every place where a match could start, which takes seconds on a
// page made of such places.

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Code units of the character at `at` that "." takes (a surrogate pair is one
// character; NUL is none, as for POSIX patterns); 0 for none.
qsizetype characterWidth(QStringView text, qsizetype at)
{
    if (at >= text.size() || text[at].isNull())
        return 0;
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

// Up to the first '<', line feed or carriage return from `from`: "[^<\n\r]*".
QString restOfCell(QStringView page, qsizetype from)
{
    const auto end = std::find_if(page.begin() + from, page.end(), [](QChar c) { return c == u'<' || c == u'\n' || c == u'\r'; });
    return page.mid(from, end - (page.begin() + from)).toString();
}

// "<table ([^>]*)tProdukt[^>]>([^d]*)d([^>]*)>([^<\n\r]*)", the last group: the
// table tag ends in "tProdukt", one character and ">"; the text follows the
// next "d" and the ">" after it (the cell's tag).
std::optional<QString> productTableCell(QStringView page)
{
    static constexpr QStringView head = u"<table ";
    static constexpr QStringView marker = u"tProdukt";
    std::optional<QString> cell;
    qvxForEachTag(page, head, [&](qsizetype start, qsizetype end) {
        const qsizetype last = end - 1;
        const qsizetype lastWidth = last >= 1 && page[last].isLowSurrogate() && page[last - 1].isHighSurrogate() ? 2 : 1;
        const qsizetype markerStart = end - lastWidth - marker.size();
        if (markerStart < start + head.size() || page.mid(markerStart, marker.size()) != marker)
            return false;
        const qsizetype d = page.indexOf(u'd', end + 1);
        const qsizetype cellTagEnd = d < 0 ? -1 : page.indexOf(u'>', d + 1);
        if (cellTagEnd >= 0)
            cell = restOfCell(page, cellTagEnd + 1);
        return true;  // without a cell here, no later table has one
    });
    return cell;
}

// ">([^<]*), (Firmware|Labor)", the group: from the first ">" of a stretch
// without "<" to the last ", Firmware" or ", Labor" in it.
std::optional<QString> nameBeforeFirmware(QStringView page)
{
    for (qsizetype start = page.indexOf(u'>'); start >= 0;) {
        const qsizetype lessThan = page.indexOf(u'<', start + 1);
        const QStringView stretch = page.mid(start + 1, (lessThan < 0 ? page.size() : lessThan) - start - 1);
        const qsizetype firmware = stretch.lastIndexOf(u", Firmware");
        const qsizetype labor = stretch.lastIndexOf(u", Labor");
        if (firmware >= 0 || labor >= 0) {
            const bool firmwareEndsLater = firmware >= 0 && (labor < 0 || firmware + 10 > labor + 7);
            return stretch.left(firmwareEndsLater ? firmware : labor).toString();
        }
        if (lessThan < 0)
            return std::nullopt;
        start = page.indexOf(u'>', lessThan + 1);
    }
    return std::nullopt;
}

// "(Firmware|Labor)(-| )(V|v)ersion[^[:digit:]]*([[:digit:]][[:digit:]]).([[:digit:]][[:digit:]]).
// ([[:digit:]][[:digit:]][[:digit:]]*)([^<\n\r]*)": after the word, the first
// digit begins two digits, any character, two digits, any character, two or
// more digits and the rest of the line.
std::optional<QVXFritzBoxHomePage::Firmware> firmwareAfterWord(QStringView page)
{
    auto nextDigit = QVXForwardSearch(page, isDigit);
    qsizetype firmware = page.indexOf(u"Firmware");
    qsizetype labor = page.indexOf(u"Labor");
    while (firmware >= 0 || labor >= 0) {
        const bool takeFirmware = firmware >= 0 && (labor < 0 || firmware < labor);
        const qsizetype word = takeFirmware ? firmware : labor;
        const qsizetype afterWord = word + (takeFirmware ? 8 : 5);
        if (takeFirmware)
            firmware = page.indexOf(u"Firmware", firmware + 1);
        else
            labor = page.indexOf(u"Labor", labor + 1);

        const QStringView version = page.mid(afterWord, 8);
        if (version.size() < 8 || (version[0] != u'-' && version[0] != u' ') || (version[1] != u'V' && version[1] != u'v')
            || version.mid(2) != u"ersion")
            continue;
        const qsizetype boxType = nextDigit.from(afterWord + 8);
        if (boxType < 0)
            return std::nullopt;
        const auto digits = [&](qsizetype at, int count) {
            return at + count <= page.size() && std::all_of(page.begin() + at, page.begin() + at + count, isDigit);
        };
        if (!digits(boxType, 2))
            continue;
        const qsizetype firstDot = boxType + 2;
        const qsizetype major = firstDot + characterWidth(page, firstDot);
        if (major == firstDot || !digits(major, 2))
            continue;
        const qsizetype secondDot = major + 2;
        const qsizetype minor = secondDot + characterWidth(page, secondDot);
        if (minor == secondDot || !digits(minor, 2))
            continue;
        const qsizetype minorEnd = std::find_if_not(page.begin() + minor, page.end(), isDigit) - page.begin();
        QVXFritzBoxHomePage::Firmware found;
        found.boxType = page.mid(boxType, 2).toInt();
        found.majorVersion = page.mid(major, 2).toInt();
        found.minorVersion = page.mid(minor, minorEnd - minor).toInt();
        found.modVersion = restOfCell(page, minorEnd).trimmed();
        return found;
    }
    return std::nullopt;
}

} // namespace

namespace QVXFritzBoxHomePage {

std::optional<QString> modelName(const QString &page)
{
    if (std::optional<QString> cell = productTableCell(page))
        return cell;
    return nameBeforeFirmware(page);
}

std::optional<Firmware> firmware(const QString &page)
{
    return firmwareAfterWord(page);
}

std::optional<QString> callsListFilename(const QString &page, const QString &language)
{
    if (language == QLatin1String("de") && page.contains(QLatin1String("Telefonie")))
        return QStringLiteral("FRITZ!Box_Anrufliste.csv");
    if (language == QLatin1String("en") && page.contains(QLatin1String("Telephony")))
        return QStringLiteral("FRITZ!Box_Calllist.csv");
    return std::nullopt;
}

bool asksForPassword(const QString &page)
{
    return page.contains(QLatin1String("id=\"uiPostPassword\""));
}

} // namespace QVXFritzBoxHomePage
