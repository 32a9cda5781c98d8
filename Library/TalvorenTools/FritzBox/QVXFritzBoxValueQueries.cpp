/*
 * Turns a text answer from the box into a list of values, and such a list into records for lines
 * and ports. Callers first split the answer with values() and then pass the list to the reader for
 * that query. An answer is laid out in columns: all entries of one property, then all entries of
 * the next, so one slot is gathered from indexes a fixed distance apart. Each reader checks the
 * size before it indexes, and returns nothing when the size does not fit.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxValueQueries.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRecords.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");

// The number a value starts with, as the box's settings are read: leading blanks,
// a sign and digits; anything else counts as 0.
int leadingInteger(const QString &value)
{
    // " 12abc" gives 12. An empty text, a lone sign or a number outside the range of int makes
    // toInt fail and gives 0.
    const QString text = value.trimmed();
    qsizetype end = 0;
    if (end < text.size() && (text.at(end) == u'-' || text.at(end) == u'+'))
        ++end;
    // isDigit also accepts digits of other scripts, so the code point is limited to ASCII as well.
    while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
        ++end;
    bool ok = false;
    const int number = text.left(end).toInt(&ok);
    return ok ? number : 0;
}

} // namespace

namespace QVXFritzBoxValueQueries {

QStringList values(const QString &answer)
{
    if (answer.isEmpty())
        return {};
    // "a\n\nb\n" splits into "a", "", "b" and "". Only the last piece, which comes from the final
    // line feed, is removed; the empty second value has to stay, because the readers find slots by
    // position.
    QStringList lines = answer.split(u'\n');
    if (answer.endsWith(u'\n'))
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

std::optional<FixedNetwork> fixedNetwork(const QStringList &values)
{
    if (values.size() < 2)
        return std::nullopt;
    return FixedNetwork{values.at(0) == QLatin1String("1"), values.at(1)};
}

QVariantList isdnLines(const QStringList &values)
{
    QVariantList lines;
    if (values.size() < 10)
        return lines;
    for (int i = 0; i < 10; ++i) {
        if (!values.at(i).isEmpty())
            lines.append(QVXFritzBoxRecords::isdnLine(values.at(i), i));
    }
    return lines;
}

QVariantList sipLines(const QStringList &values)
{
    QVariantList lines;
    if (values.size() < 30)
        return lines;
    for (int i = 0; i < 10; ++i) {
        const QString &displayName = values.at(i + 20);
        // Slot 2 reads its id from value 2, its activation flag from value 12 and its name from
        // value 22. The id must equal the slot number; because an empty id reads as 0, it passes
        // in slot 0 but in no other.
        if (leadingInteger(values.at(i)) == i && leadingInteger(values.at(i + 10)) == 1 && !displayName.isEmpty())
            lines.append(QVXFritzBoxRecords::sipLine(displayName, i));
    }
    return lines;
}

QVariantList analoguePorts(const QStringList &values)
{
    QVariantList ports;
    if (values.size() != 6)
        return ports;
    for (int i = 0; i < 3; ++i) {
        const QString &name = values.at(i);
        // Slot 1 reads its name from value 1 and its fax flag from value 4, and becomes device "1"
        // with dial port "2".
        if (name.isEmpty() || leadingInteger(values.at(i + 3)) == 1)
            continue;
        ports.append(QVXFritzBoxRecords::port(name, QString::number(i), QString::number(i + 1)));
        Log::info(tag, QStringLiteral("Found port: analog %1 / %2").arg(name).arg(i));
    }
    return ports;
}

QVariantList isdnDevicePorts(const QStringList &values)
{
    QVariantList ports;
    if (values.size() < 16)
        return ports;
    for (int i = 0; i < 8; ++i) {
        const QString &name = values.at(i);
        if (name.isEmpty() || values.at(i + 8) == QLatin1String("Fax"))
            continue;
        // These devices share device "4" and differ by dial port: slot 0 gets 51, slot 7 gets 58.
        ports.append(QVXFritzBoxRecords::port(name, QStringLiteral("4"), QString::number(51 + i)));
        Log::info(tag, QStringLiteral("Found port: ISDN %1 / %2").arg(name).arg(i));
    }
    return ports;
}

QVariantList handsetPorts(const QStringList &values)
{
    QVariantList ports;
    if (values.size() != 40)
        return ports;
    for (int i = 0; i < 10; ++i) {
        const QString &name = values.at(i + 10);
        const QString &internalNumber = values.at(i + 30);
        // The internal numbers start at value 30; values 20 to 29 are not read, but they count
        // towards the required 40.
        if (leadingInteger(values.at(i)) != i || name.isEmpty() || internalNumber.isEmpty())
            continue;
        // "**610" is called as "*610": the port drops the second character, the device the first.
        if (internalNumber.size() < 3) {
            Log::info(tag, QStringLiteral("DECT handset %1 left out: internal number '%2' names no port")
                               .arg(name, Log::excerpt(internalNumber, 16)));
            continue;
        }
        // Device and dial port differ only when the first two characters do: "**610" gives "*610"
        // for both.
        const QString device = internalNumber.mid(1);
        const QString dialPort = internalNumber.left(1) + internalNumber.mid(2);
        ports.append(QVXFritzBoxRecords::port(name, device, dialPort));
        Log::info(tag, QStringLiteral("Found port DECT %1 / %2 / %3").arg(device, name, dialPort));
    }
    // The port for all handsets comes last, and is added only if at least one handset was
    // accepted, so it never stands alone.
    if (!ports.isEmpty()) {
        const QVariantMap all = QVXFritzBoxRecords::allDectDevicesPort();
        ports.append(all);
        Log::info(tag, QStringLiteral("Found port: general '%1'").arg(all.value(QVXFritzBoxFonPortNameKey).toString()));
    }
    return ports;
}

} // namespace QVXFritzBoxValueQueries
