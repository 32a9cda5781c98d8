#pragma once

#include <QString>
#include <QVariantMap>

// The display texts of a connection record, from the string tables (the
// German texts are the keys).
namespace FritzMonitorLabels {

// What every event sets before it is reported: drops the repeat mark, sets
// the captions and title by the type and, until the lookup has been merged,
// shows the number (or "Unbekannt") as the other party.
void fillCommonInformation(QVariantMap &record);

// "Festnetz", or "Internet" for a line whose name begins with "SIP".
QString lineText(const QString &channel);

// The name of a country (two-letter code) in the user's language where it is known.
QString countryDisplayName(const QString &twoLetterCode);

} // namespace FritzMonitorLabels
