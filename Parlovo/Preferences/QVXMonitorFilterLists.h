#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// The rows the call-monitor filters are ticked in: the box's own numbers and
// its extensions, each with the value the settings keep for it.
namespace QVXMonitorFilterLists {

struct Row
{
    QString title;
    QString value;
    bool operator==(const Row &) const = default;
};

// The "DEVICE" of the remote CAPI port's fax line.
inline const QString CapiFaxDevice = QStringLiteral("5");

// One row per distinct, non-empty own number of the box's lines, in their order.
QList<Row> ownNumbers(const QVariantList &availableMSN);
// One row per extension ("DEVICE") of the box's ports, in their order (ports
// sharing one are named together), then "Capi Fax" when the box has remote CAPI.
QList<Row> extensions(const QVariantList &availablePhonePorts, bool capiSupportDetected);

// A stored list of values that are not ticked, after the user ticked (or
// unticked) one of them. Values of rows that are not listed now stay as they are.
QStringList withTick(const QStringList &notTicked, const QString &value, bool ticked);

} // namespace QVXMonitorFilterLists
