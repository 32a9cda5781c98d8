#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The line and port records (QVXFritzBox...Key) as every analysis makes them.
namespace QVXFritzBoxRecords {

// The analogue line with its number: prefix "*11#".
QVariantMap analogueLine(const QString &number);
// The ISDN number with index `index` (0-9): prefix "*11<(index + 1) mod 10>#".
QVariantMap isdnLine(const QString &number, int index);
// The SIP account with index `index` (0-9) under its number or display name:
// prefix "*12<(index + 1) mod 10>#".
QVariantMap sipLine(const QString &name, int index);
// The lines with "Default line" and "MSN suppressed" in front, unless the list is
// empty or already begins with them.
QVariantList withSyntheticLines(const QVariantList &lines);

// A port as click-to-dial and the call monitor name it.
QVariantMap port(const QString &name, const QString &device, const QString &dialPort);
// The port that rings every ISDN and DECT device.
QVariantMap allDectDevicesPort();

} // namespace QVXFritzBoxRecords
