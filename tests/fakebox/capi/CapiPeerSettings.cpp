/*
 * Turns the capi object of box.json into a CapiPeerSettings, and short texts into dial outcomes,
 * fax endings and answering-machine answers. fromJson starts from the defaults in the struct,
 * overwrites what the JSON gives and stops at the first value it refuses, so a caller gets either
 * complete settings or an error. The text parsers know nothing of JSON and report failure as
 * nullopt, which fromJson turns into a message. outcomeFor later reads the dial plan and the
 * fallback that fromJson filled.
 */
#include "tests/fakebox/capi/CapiPeerSettings.h"

#include <QJsonArray>

namespace {

QVXError settingsError(const QString &what)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput, QStringLiteral("box.json capi: %1").arg(what));
}

// Accepts a JSON number or a string. Base 0 lets the prefix pick the base, so "0x11" and "17" both
// give 17, while "010" is octal and gives 8. A fraction in a JSON number is cut off; a negative
// number, null or another type yields nullopt.
std::optional<quint32> parseNumber(const QJsonValue &value)
{
    if (value.isDouble() && value.toDouble() >= 0)
        return static_cast<quint32>(value.toDouble());
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const quint32 number = value.toString().trimmed().toUInt(&ok, 0);
    return ok ? std::optional<quint32>(number) : std::nullopt;
}

} // namespace

std::optional<CapiDialOutcome> CapiDialOutcome::parse(const QString &text)
{
    // simplified() trims the ends and folds inner whitespace, so "clear   0x3491" still splits
    // into two words. The comparison is case-sensitive.
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() == 1 && words[0] == QLatin1String("answer"))
        return CapiDialOutcome {Answer, 0};
    if (words.size() == 1 && words[0] == QLatin1String("fax"))
        return CapiDialOutcome {Fax, 0};
    if (words.size() != 2 || (words[0] != QLatin1String("clear") && words[0] != QLatin1String("refuse")))
        return std::nullopt;
    bool ok = false;
    const uint code = words[1].toUInt(&ok, 0);
    // The upper bound keeps the cast to quint16 lossless: 0x3491 (13457) passes, 0x10000 does not.
    // Code 0 is refused as well.
    if (!ok || code == 0 || code > 0xffff)
        return std::nullopt;
    return CapiDialOutcome {words[0] == QLatin1String("clear") ? Clear : Refuse, static_cast<quint16>(code)};
}

std::optional<FaxStationSettings::Ending> FaxStationSettings::parseEnding(const QString &text)
{
    const QString words = text.simplified();
    if (words == QLatin1String("complete"))
        return Complete;
    if (words == QLatin1String("drop after phase B"))
        return DropAfterPhaseB;
    if (words == QLatin1String("silent after phase B"))
        return SilentAfterPhaseB;
    if (words == QLatin1String("drop after pages"))
        return DropAfterPages;
    return std::nullopt;
}

std::optional<TamControlSettings::Answer> TamControlSettings::parseAnswer(const QString &text)
{
    // Built once, on the first call. The keys have to be in simplified form, as the text looked up
    // is, or they would never match.
    static const QHash<QString, Answer> answers {
        {QStringLiteral("long"), Long},   {QStringLiteral("short"), Short}, {QStringLiteral("bogus"), Bogus},
        {QStringLiteral("other"), Other}, {QStringLiteral("none"), None},   {QStringLiteral("hang up"), HangUp},
    };
    const auto found = answers.find(text.simplified());
    return found == answers.end() ? std::nullopt : std::optional<Answer>(*found);
}

Result<CapiPeerSettings> CapiPeerSettings::fromJson(const QJsonObject &capi)
{
    CapiPeerSettings settings;
    // Returns false only for a key that is present but malformed; a missing key keeps the default
    // already in the field. The cast follows the type of the field, so one lambda serves int,
    // quint16 and quint32.
    const auto number = [&](const char *key, auto &into) -> bool {
        if (!capi.contains(QLatin1String(key)))
            return true;
        const std::optional<quint32> value = parseNumber(capi.value(QLatin1String(key)));
        if (!value)
            return false;
        into = static_cast<std::remove_reference_t<decltype(into)>>(*value);
        return true;
    };
    if (!number("controllers", settings.controllers) || !number("bChannels", settings.bChannels)
        || !number("globalOptions", settings.globalOptions) || !number("b1Protocols", settings.b1Protocols)
        || !number("b2Protocols", settings.b2Protocols) || !number("b3Protocols", settings.b3Protocols)
        || !number("supplementaryServices", settings.supplementaryServices))
        return settingsError(QStringLiteral("a number is malformed"));
    // Checked after the cast to int, so "0xffffffff", which becomes -1, is refused just like 0 and
    // 128.
    if (settings.controllers < 1 || settings.controllers > 127)
        return settingsError(QStringLiteral("controllers must lie in 1..127"));
    // The cut comes after the encoding, so 63 counts UTF-8 bytes, not characters. A value that is
    // no string replaces the default with an empty name.
    if (capi.contains(QLatin1String("manufacturer")))
        settings.manufacturer = capi.value(QLatin1String("manufacturer")).toString().toUtf8().left(63);
    if (capi.contains(QLatin1String("serialNumber")))
        settings.serialNumber = capi.value(QLatin1String("serialNumber")).toString().toLatin1().left(7);
    if (capi.contains(QLatin1String("version"))) {
        // Anything but an array becomes an empty array here and fails the size check. Inside the
        // array, an entry that is no integer becomes 0 without an error.
        const QJsonArray version = capi.value(QLatin1String("version")).toArray();
        if (version.size() != 4)
            return settingsError(QStringLiteral("version needs four numbers"));
        for (int i = 0; i < 4; ++i)
            settings.version[static_cast<size_t>(i)] = static_cast<quint32>(version[i].toInt());
    }
    const QJsonObject plan = capi.value(QLatin1String("dialPlan")).toObject();
    for (auto entry = plan.begin(); entry != plan.end(); ++entry) {
        const std::optional<CapiDialOutcome> outcome = CapiDialOutcome::parse(entry.value().toString());
        if (!outcome)
            return settingsError(QStringLiteral("dial plan entry \"%1\" is malformed").arg(entry.key()));
        // The "*" entry is not stored in the plan; it becomes the fallback that outcomeFor returns
        // for numbers the plan lacks.
        if (entry.key() == QLatin1String("*"))
            settings.otherNumbers = *outcome;
        else
            settings.dialPlan.insert(entry.key().toLatin1(), *outcome);
    }
    const QJsonObject station = capi.value(QLatin1String("faxStation")).toObject();
    if (station.contains(QLatin1String("ending"))) {
        const std::optional<FaxStationSettings::Ending> ending
            = FaxStationSettings::parseEnding(station.value(QLatin1String("ending")).toString());
        if (!ending)
            return settingsError(QStringLiteral("faxStation ending is none of \"complete\", \"drop after phase B\", "
                                                "\"silent after phase B\", \"drop after pages\""));
        settings.faxStation.ending = *ending;
    }
    if (station.contains(QLatin1String("dropReason"))) {
        const std::optional<quint32> reason = parseNumber(station.value(QLatin1String("dropReason")));
        if (!reason || *reason == 0 || *reason > 0xffff)
            return settingsError(QStringLiteral("faxStation dropReason is malformed"));
        settings.faxStation.dropReason = static_cast<quint16>(*reason);
    }
    if (station.contains(QLatin1String("dropAfterPages"))) {
        const std::optional<quint32> pages = parseNumber(station.value(QLatin1String("dropAfterPages")));
        // parseNumber has already cut off a fraction, so 0.5 arrives as 0 and is refused, while
        // 1.5 counts as one page.
        if (!pages || *pages == 0 || *pages > 9999)
            return settingsError(QStringLiteral("faxStation dropAfterPages is malformed"));
        settings.faxStation.dropAfterPages = static_cast<int>(*pages);
    }
    if (station.contains(QLatin1String("ident")))
        settings.faxStation.localIdent = station.value(QLatin1String("ident")).toString().toLatin1().left(20);
    const QJsonObject tamControl = capi.value(QLatin1String("tamControl")).toObject();
    if (tamControl.contains(QLatin1String("answer"))) {
        const std::optional<TamControlSettings::Answer> answer
            = TamControlSettings::parseAnswer(tamControl.value(QLatin1String("answer")).toString());
        if (!answer)
            return settingsError(QStringLiteral("tamControl answer is none of \"long\", \"short\", \"bogus\", \"other\", "
                                                "\"none\", \"hang up\""));
        settings.tamControl.answer = *answer;
    }
    if (tamControl.contains(QLatin1String("renumbers"))) {
        // toBool() would turn the text "true" into false without an error, so the type is checked
        // first.
        if (!tamControl.value(QLatin1String("renumbers")).isBool())
            return settingsError(QStringLiteral("tamControl renumbers must be true or false"));
        settings.tamControl.renumbers = tamControl.value(QLatin1String("renumbers")).toBool();
    }
    return settings;
}

CapiDialOutcome CapiPeerSettings::outcomeFor(const QByteArray &calledNumber) const
{
    // The number must match byte for byte. With a plan of just "123" as "clear 0x3491", a call to
    // 123 is cleared with that reason, while 1234 gets otherNumbers, which is Answer unless "*"
    // changed it.
    return dialPlan.value(calledNumber, otherNumbers);
}
