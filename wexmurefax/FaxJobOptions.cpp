/*
 * Turns the job options CUPS passes as raw bytes into the typed values a fax job works with. Text
 * is decoded, unescaped and stripped of control characters; numbers are also reduced to what can
 * be dialled. An option that is absent stays distinguishable from one that is invalid, because
 * FaxJob falls back to the settings for some and ends the job for others.
 */
#include "wexmurefax/FaxJobOptions.h"

#include "Platform/TextCodec.h"
#include "wexmurefax/CapiConnectionSettings.h"
#include "wexmurefax/CapiControllerSelection.h"
#include "wexmurefax/FaxRecordText.h"

#include <cstring>

namespace FaxOptionText {

// Control characters are removed last, because unescaping can bring them in: %0A becomes a line
// break, which would split a status line.
std::optional<QString> decoded(const QByteArray &value)
{
    const Result<QString> text = TextCodec::decode(value, TextCodec::UTF8);
    if (!text.ok())
        return std::nullopt;
    const Result<QString> unescaped = TextCodec::percentUnescape(*text, TextCodec::UTF8);
    if (!unescaped.ok())
        return std::nullopt;
    return FaxRecordText::withoutControlCharacters(*unescaped);
}

// For text that is only shown or logged: if decoding fails, the value is kept as it came, without
// unescaping, instead of being lost.
QString decodedText(const QByteArray &value)
{
    if (const std::optional<QString> text = decoded(value))
        return *text;
    return FaxRecordText::withoutControlCharacters(QString::fromUtf8(value));
}

// The "no choice" value and a custom value of nothing but blanks both count as absent, so the user
// hears that a number is missing and not that it is invalid.
std::optional<QByteArray> printerDescriptionValue(const std::optional<QByteArray> &value)
{
    if (!value || *value == QVXFaxNoChoice)
        return std::nullopt;
    if (value->startsWith(QVXFaxCustomValuePrefix)) {
        const QByteArray typed = value->mid(qsizetype(std::strlen(QVXFaxCustomValuePrefix)));
        return typed.trimmed().isEmpty() ? std::nullopt : std::optional<QByteArray>(typed);
    }
    return value;
}

// Drops separators and refuses the whole text at any other foreign character: "+49 (30) 123-45"
// gives "+493012345", "12a" gives nothing. Separators alone give nothing either.
std::optional<QString> telephoneNumber(const QString &text)
{
    static const QString separators = QStringLiteral(" -/.()");
    static const QString allowed = QStringLiteral("0123456789*#+");
    QString number;
    for (const QChar c : text) {
        if (separators.contains(c))
            continue;
        if (!allowed.contains(c))
            return std::nullopt;
        number.append(c);
    }
    if (number.isEmpty())
        return std::nullopt;
    return number;
}

} // namespace FaxOptionText

namespace {

// A number option: absent, valid (its digits) or invalid.
FaxJobOptions::Number readNumber(const std::optional<QByteArray> &value, QString &number)
{
    // The caller's number is written only when the result is Valid; otherwise it keeps its value.
    if (!value)
        return FaxJobOptions::Number::Absent;
    const std::optional<QString> text = FaxOptionText::decoded(*value);
    const std::optional<QString> digits = text ? FaxOptionText::telephoneNumber(*text) : std::nullopt;
    if (!digits)
        return FaxJobOptions::Number::Invalid;
    number = *digits;
    return FaxJobOptions::Number::Valid;
}

std::optional<QString> readText(const CupsJobOptions &options, const QString &name)
{
    const std::optional<QByteArray> value = options.value(name);
    if (!value)
        return std::nullopt;
    return FaxOptionText::decodedText(*value);
}

} // namespace

FaxJobOptions FaxJobOptions::fromOptions(const CupsJobOptions &options)
{
    FaxJobOptions job;
    job.phoneState = readNumber(FaxOptionText::printerDescriptionValue(options.value(QVXFaxPhoneOption)), job.phone);
    job.prefixState = readNumber(options.value(QVXFaxPrefixOption), job.prefix);
    job.faxTo = readText(options, QVXFaxToOption).value_or(QString());

    QString msn;
    // An MSN that cannot be used is left unset without an error, and the one from the settings
    // applies.
    if (readNumber(options.value(QVXFaxCallingMSNKey), msn) == Number::Valid && CapiConnectionSettings::isDialString(msn.toUtf8()))
        job.callingMSN = msn;

    // The default type is treated like no option at all, which lets the settings choose.
    if (const std::optional<QByteArray> type = options.value(QVXFaxCAPIControllerTypeKey);
        type && !type->isEmpty() && QString::fromLatin1(*type) != QVXCapiControllerTypeDefault)
        job.controllerType = FaxRecordText::withoutControlCharacters(QString::fromLatin1(*type));

    // An option given with an empty value still counts as given and replaces the setting in
    // FaxJob::prepareCall.
    job.localFaxNumber = readText(options, QVXFaxLocalFaxNumberOption);
    job.localHeaderInfo = readText(options, QVXFaxLocalHeaderInfoKey);

    if (const std::optional<QByteArray> sides = options.value(QVXFaxTotalSidesOption)) {
        bool ok = false;
        const int value = sides->trimmed().toInt(&ok);
        if (ok)
            job.totalSides = value;
    }
    job.jobUUID = FaxRecordText::withoutControlCharacters(QString::fromUtf8(options.valueOrEmpty(QVXFaxJobUUIDOption)));
    job.format = FaxPageFormat::fromOptions(options);
    return job;
}

// Total sides cover all copies: 6 sides in 2 copies are 3 per copy. The result is empty when that
// gives less than one page or more than were made, and the caller then takes all pages.
std::optional<int> FaxJobOptions::sidesPerCopy(int copies, int pagesMade) const
{
    if (!totalSides || copies < 1)
        return std::nullopt;
    const int perCopy = *totalSides / copies;
    if (perCopy < 1 || perCopy > pagesMade)
        return std::nullopt;
    return perCopy;
}
