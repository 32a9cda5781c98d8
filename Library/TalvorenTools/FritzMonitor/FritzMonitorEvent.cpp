/*
 * Parses one line of the call monitor into an event, or into a problem that says why it is none.
 * The checks run from cheap to specific: empty line, valid UTF-8, known type, enough fields. Only
 * then are fields read by index, so the minimum for each kind must stay above the highest index
 * its case uses.
 */
#include "Library/TalvorenTools/FritzMonitor/FritzMonitorEvent.h"

#include <QStringDecoder>

#include <optional>

namespace {

std::optional<FritzMonitorEvent::Kind> kindOf(const QString &type)
{
    if (type == QLatin1String("RING"))
        return FritzMonitorEvent::Kind::Ring;
    if (type == QLatin1String("CALL"))
        return FritzMonitorEvent::Kind::Call;
    if (type == QLatin1String("CONNECT"))
        return FritzMonitorEvent::Kind::Connect;
    if (type == QLatin1String("DISCONNECT"))
        return FritzMonitorEvent::Kind::Disconnect;
    return std::nullopt;
}

QString withoutTrailingHash(QString number)
{
    // Only one "#" is removed: "123##" becomes "123#".
    if (number.endsWith(QLatin1Char('#')))
        number.chop(1);
    return number;
}

} // namespace

int FritzMonitorEvent::minimumFields(Kind kind)
{
    switch (kind) {
    case Kind::Ring:
        return 6;
    case Kind::Call:
        return 7;
    case Kind::Connect:
        return 5;
    case Kind::Disconnect:
        return 4;
    }
    return 0;
}

std::variant<FritzMonitorEvent, FritzMonitorEvent::Problem> FritzMonitorEvent::parse(const QByteArray &line)
{
    using ProblemKind = Problem::Kind;
    if (line.isEmpty())
        return Problem{ProblemKind::Empty, {}};
    // Stateless decoding treats a character cut off at the end of the line as an error, instead of
    // keeping its bytes for a later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(line);
    if (utf8.hasError())
        return Problem{ProblemKind::UndecodableText, QStringLiteral("line is not UTF-8 text")};
    // A line that is not empty can still decode to nothing, for example when it holds only a byte
    // order mark, which the decoder drops.
    if (text.isEmpty())
        return Problem{ProblemKind::Empty, {}};

    const QStringList fields = text.split(QLatin1Char(';'));
    // value(1) gives an empty string when there is no second field, so a line without semicolons
    // ends as an unknown type.
    const QString type = fields.value(1);
    const std::optional<Kind> kind = kindOf(type);
    if (!kind)
        return Problem{ProblemKind::UnknownType, QStringLiteral("Unknown message type from box: '%1'").arg(type)};
    const int minimum = minimumFields(*kind);
    // The semicolon at the end adds an empty field: "date;DISCONNECT;0;12;" splits into five,
    // against a minimum of four. Extra fields are ignored.
    if (fields.size() < minimum)
        return Problem{ProblemKind::TooFewFields,
                       QStringLiteral("message doesn't contain at least %1 elements").arg(minimum)};

    FritzMonitorEvent event;
    event.kind = *kind;
    event.date = fields.at(0);
    event.connectionId = fields.at(2);
    // RING has the remote number before the own one, CALL the other way round. Members a kind does
    // not carry stay empty.
    switch (*kind) {
    case Kind::Ring:
        event.remoteNumber = fields.at(3);
        event.localNumber = fields.at(4);
        event.channel = fields.at(5);
        break;
    case Kind::Call:
        event.device = fields.at(3);
        event.localNumber = fields.at(4);
        event.remoteNumber = withoutTrailingHash(fields.at(5));
        event.channel = fields.at(6);
        break;
    case Kind::Connect:
        event.device = fields.at(3);
        event.remoteNumber = withoutTrailingHash(fields.at(4));
        break;
    case Kind::Disconnect:
        event.duration = fields.at(3);
        break;
    }
    return event;
}
