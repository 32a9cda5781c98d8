/*
 * Turns the box's records of lines and ports into rows for a tick list, and updates the stored
 * list that goes with it. That list holds the values that are not ticked, so a value it does not
 * contain counts as ticked.
 */
#include "Parlovo/Preferences/QVXMonitorFilterLists.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Platform/Localized.h"

#include <QVariantMap>

namespace QVXMonitorFilterLists {

QList<Row> ownNumbers(const QVariantList &availableMSN)
{
    QList<Row> rows;
    QStringList seen;
    for (const QVariant &line : availableMSN) {
        // Trimmed before comparing, so the same number with stray spaces gives no second row.
        const QString number = line.toMap().value(QVXFritzBoxFonMSNValueKey).toString().trimmed();
        if (number.isEmpty() || seen.contains(number))
            continue;
        seen.append(number);
        rows.append({number, number});
    }
    return rows;
}

QList<Row> extensions(const QVariantList &availablePhonePorts, bool capiSupportDetected)
{
    QList<Row> rows;
    for (const QVariant &port : availablePhonePorts) {
        const QVariantMap record = port.toMap();
        const QString device = record.value(QVXFritzBoxDeviceKey).toString();
        if (device.isEmpty())
            continue;
        QString name = record.value(QVXFritzBoxFonPortNameKey).toString();
        if (name.isEmpty())
            name = record.value(QVXFritzBoxFonPortCallsListNameKey).toString();
        // The monitor tells calls apart by extension only: one tick for all of its ports.
        auto same = std::find_if(rows.begin(), rows.end(), [&](const Row &row) { return row.value == device; });
        // Ports named "Desk" and "Hall" on device "1" give one row, "Desk, Hall". The title is
        // split so that whole names are compared: "Desk 2" does not hide "Desk".
        if (same == rows.end())
            rows.append({name, device});
        else if (!name.isEmpty() && !same->title.split(QStringLiteral(", ")).contains(name))
            same->title += QStringLiteral(", ") + name;
    }
    // Skipped when a port has already brought this device, so no value has two rows.
    if (capiSupportDetected && std::none_of(rows.begin(), rows.end(), [](const Row &row) { return row.value == CapiFaxDevice; }))
        rows.append({Localized::string(QStringLiteral("Capi Fax")), CapiFaxDevice});
    return rows;
}

QStringList withTick(const QStringList &notTicked, const QString &value, bool ticked)
{
    QStringList values = notTicked;
    if (ticked)
        values.removeAll(value);
    else if (!values.contains(value))
        values.append(value);
    return values;
}

} // namespace QVXMonitorFilterLists
