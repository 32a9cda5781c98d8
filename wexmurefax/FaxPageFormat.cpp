/*
 * Translates a job's print options into a paper and a resolution, and these into command-line
 * arguments for efix and Ghostscript. Each argument method works from the two stored enum values
 * alone, so the option texts kept beside them never reach a command line.
 */
#include "wexmurefax/FaxPageFormat.h"

namespace {

// The first of a list of media ("Letter,Auto") with CUPS's self-describing names.
FaxPaper paperNamed(const QString &text)
{
    // "Legal,Auto" is reduced to "legal" before comparing, so case and surrounding blanks do not
    // matter.
    const QString name = text.section(QLatin1Char(','), 0, 0).trimmed().toLower();
    if (name == QLatin1String("letter") || name == QLatin1String("na_letter_8.5x11in"))
        return FaxPaper::Letter;
    if (name == QLatin1String("legal") || name == QLatin1String("na_legal_8.5x14in"))
        return FaxPaper::Legal;
    return FaxPaper::A4;
}

} // namespace

FaxPageFormat FaxPageFormat::fromOptions(const CupsJobOptions &options)
{
    FaxPageFormat format;
    // The first option present decides, even when its value is unknown: an unrecognised paper name
    // gives A4 and the later options are not consulted.
    for (const QString &name : {QVXFaxPaperNameOption, QVXFaxPageSizeOption, QVXFaxMediaOption}) {
        if (const std::optional<QByteArray> value = options.value(name)) {
            format.paperOption = QString::fromLatin1(*value);
            format.paper = paperNamed(format.paperOption);
            break;
        }
    }
    if (const std::optional<QByteArray> value = options.value(QVXFaxResolutionOption)) {
        format.resolutionOption = QString::fromLatin1(*value);
        if (format.resolutionOption == QLatin1String("204x98dpi"))
            format.resolution = FaxResolution::Normal;
    }
    return format;
}

QStringList FaxPageFormat::efixResolutionArguments() const
{
    return {QStringLiteral("-r"),
            resolution == FaxResolution::Normal ? QStringLiteral("204.145x97.79dpi") : QStringLiteral("204.145x195.58dpi")};
}

QStringList FaxPageFormat::efixPaperArguments() const
{
    // The width is the same for all papers: 215 / 25.4 × 204.145 gives the 1,728 pixels of a fax
    // line.
    switch (paper) {
    case FaxPaper::Letter:
        return {QStringLiteral("-p"), QStringLiteral("215x279.4mm")};
    case FaxPaper::Legal:
        return {QStringLiteral("-p"), QStringLiteral("215x355.6mm")};
    case FaxPaper::A4:
        break;
    }
    return {QStringLiteral("-p"), QStringLiteral("215x297mm")};
}

QStringList FaxPageFormat::ghostscriptPageArguments() const
{
    // 1,728 pixels at 204 dpi; heights in points: 297 mm, 11 in, 14 in.
    const char *height = paper == FaxPaper::Letter ? "792" : paper == FaxPaper::Legal ? "1008" : "842";
    // 609.9 points / 72 × 204 dpi is 1,728.05, hence 1,728 pixels. Letter at fine resolution has
    // 792 / 72 × 196 = 2,156 lines.
    return {resolution == FaxResolution::Normal ? QStringLiteral("-r204x98") : QStringLiteral("-r204x196"),
            QStringLiteral("-dDEVICEWIDTHPOINTS=609.9"), QStringLiteral("-dDEVICEHEIGHTPOINTS=%1").arg(QLatin1String(height)),
            QStringLiteral("-dFIXEDMEDIA"), QStringLiteral("-dPDFFitPage")};
}
