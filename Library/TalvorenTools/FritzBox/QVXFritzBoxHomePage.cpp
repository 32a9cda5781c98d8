#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHomePage.h"

#include "Library/TalvorenTools/Regex/QVXRegex.h"

namespace {

// The bracket expressions hold real line feeds and carriage returns: a cell's
// text ends at the end of its line, not at an "n" or "r".
const QVXRegex &productTablePattern()
{
    static const QVXRegex pattern(QStringLiteral("<table ([^>]*)tProdukt[^>]>([^d]*)d([^>]*)>([^<\n\r]*)"));
    return pattern;
}

const QVXRegex &nameBeforeFirmwarePattern()
{
    static const QVXRegex pattern(QStringLiteral(">([^<]*), (Firmware|Labor)"));
    return pattern;
}

const QVXRegex &firmwarePattern()
{
    static const QVXRegex pattern(
        QStringLiteral("(Firmware|Labor)(-| )(V|v)ersion[^[:digit:]]*([[:digit:]][[:digit:]])."
                       "([[:digit:]][[:digit:]]).([[:digit:]][[:digit:]][[:digit:]]*)([^<\n\r]*)"));
    return pattern;
}

} // namespace

namespace QVXFritzBoxHomePage {

std::optional<QString> modelName(const QString &page)
{
    if (const std::optional<QStringList> groups = productTablePattern().capturedSubstringsOfString(page))
        return groups->at(4);
    if (const std::optional<QStringList> groups = nameBeforeFirmwarePattern().capturedSubstringsOfString(page))
        return groups->at(1);
    return std::nullopt;
}

std::optional<Firmware> firmware(const QString &page)
{
    const std::optional<QStringList> groups = firmwarePattern().capturedSubstringsOfString(page);
    if (!groups)
        return std::nullopt;
    Firmware found;
    found.boxType = groups->at(4).toInt();
    found.majorVersion = groups->at(5).toInt();
    found.minorVersion = groups->at(6).toInt();
    found.modVersion = groups->at(7).trimmed();
    return found;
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
