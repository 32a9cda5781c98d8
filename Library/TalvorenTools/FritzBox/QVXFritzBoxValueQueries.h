#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// Reads the box's answers to value queries (request types 19-24): one value per
// line, in the order asked. Answers that do not have the expected number of
// values contribute nothing.
namespace QVXFritzBoxValueQueries {

// The values of an answer. A value ends at a line feed (with a carriage return
// before it); the ending of the last value is no value of its own. Values are
// not trimmed: an empty value (an unused slot) keeps its place.
QStringList values(const QString &answer);

// Query 19: whether the box has a fixed-network line, and the number of its
// analogue line (empty for none). Nothing with fewer than two values.
struct FixedNetwork
{
    bool usePSTN = false;
    QString analogueNumber;
};
std::optional<FixedNetwork> fixedNetwork(const QStringList &values);

// Query 20: the ISDN numbers 0-9 (at least ten values).
QVariantList isdnLines(const QStringList &values);
// Query 21: the activated SIP accounts 0-9 by display name (ids, activation
// flags, display names: at least 30 values).
QVariantList sipLines(const QStringList &values);

// Query 22: the analogue ports 0-2 that have a name and are no fax machine
// (names, then fax flags: exactly six values).
QVariantList analoguePorts(const QStringList &values);
// Query 23: the ISDN devices 1-8 that have a name and are no fax (names, then
// types: at least 16 values).
QVariantList isdnDevicePorts(const QStringList &values);
// Query 24: the DECT handsets 0-9 with a name and an internal number, then the
// port that rings them all (ids, names, types, internal numbers: exactly 40
// values). A handset whose internal number is too short to name a port is left out.
QVariantList handsetPorts(const QStringList &values);

} // namespace QVXFritzBoxValueQueries
