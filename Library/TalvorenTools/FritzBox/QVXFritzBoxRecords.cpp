/*
 * Builds the variant maps that describe telephone lines and ports, so that every line record
 * carries the same five keys whichever builder made it. The analogue, ISDN and SIP builders differ
 * in type, id and dial prefix and share one helper; withSyntheticLines then puts two numberless
 * entries ahead of a finished list. Nothing is stored here between calls.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxRecords.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Platform/Localized.h"

namespace {

QVariantMap line(const QString &value, const QString &name, const QString &id, const QString &type,
                 const QString &prefix)
{
    return {{QVXFritzBoxFonMSNValueKey, value},
            {QVXFritzBoxFonMSNNameKey, name},
            {QVXFritzBoxFonMSNIDKey, id},
            {QVXFritzBoxFonMSNTypeKey, type},
            {QVXFritzBoxFonMSNDialPrefixKey, prefix}};
}

// The digit runs from 1 to 9 and then 0: with kind "11", index 0 gives *111#, index 8 gives *119#
// and index 9 gives *110#.
QString indexedPrefix(const QString &kind, int index)
{
    return QStringLiteral("*%1%2#").arg(kind).arg((index + 1) % 10);
}

} // namespace

namespace QVXFritzBoxRecords {

QVariantMap analogueLine(const QString &number)
{
    return line(number, Localized::format(QStringLiteral("POTS MSN %@"), {number}), QStringLiteral("0"),
                QVXFritzBoxFonMSNTypePOTS, QStringLiteral("*11#"));
}

QVariantMap isdnLine(const QString &number, int index)
{
    return line(number, Localized::format(QStringLiteral("ISDN MSN %@"), {number}), QString::number(index),
                QVXFritzBoxFonMSNTypeISDN, indexedPrefix(QStringLiteral("11"), index));
}

QVariantMap sipLine(const QString &name, int index)
{
    return line(name, Localized::format(QStringLiteral("SIP MSN %@"), {name}), QString::number(index),
                QVXFritzBoxFonMSNTypeSIP, indexedPrefix(QStringLiteral("12"), index));
}

QVariantList withSyntheticLines(const QVariantList &lines)
{
    const QString defaultName = Localized::string(QStringLiteral("Default line"));
    // A list that already begins with the default line comes back unchanged, so a second call adds
    // nothing. Only the first record's localized name is compared.
    if (lines.isEmpty() || lines.first().toMap().value(QVXFritzBoxFonMSNNameKey).toString() == defaultName)
        return lines;
    QVariantList all{
        line(QString(), defaultName, QStringLiteral("1"), QVXFritzBoxFonMSNTypeDefault, QString()),
        line(QString(), Localized::string(QStringLiteral("MSN suppressed")), QStringLiteral("1"),
             QVXFritzBoxFonMSNTypeIncognito, QString()),
    };
    // The list overload of append adds the records one by one, not as a single nested list.
    all.append(lines);
    return all;
}

QVariantMap port(const QString &name, const QString &device, const QString &dialPort)
{
    return {{QVXFritzBoxFonPortNameKey, name}, {QVXFritzBoxDeviceKey, device}, {QVXFritzBoxDialFonPortKey, dialPort}};
}

QVariantMap allDectDevicesPort()
{
    // The calls list gets a name of its own, next to the port name under which the record is
    // otherwise shown.
    QVariantMap all = port(Localized::string(QVXFritzBoxPortDECTAll), QStringLiteral("4"), QStringLiteral("50"));
    all.insert(QVXFritzBoxFonPortCallsListNameKey, Localized::string(QStringLiteral("ISDN Device")));
    return all;
}

} // namespace QVXFritzBoxRecords
