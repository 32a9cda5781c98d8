#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The order in which a classic phone book keeps its entries, by which the box
// numbers them: important entries first, then by name, then by speed dial.
// Names compare by fixed rules, never by the user's locale, and ties are broken
// by the position last known and then by identity, so every run sorts alike.
namespace QVXFritzBoxPhoneBookOrder {

// Three-number format: lower case with "ä", "ö", "ü", "ß" spelt "ae", "oe",
// "ue", "ss", by character codes ("Äpfel" equals "Aepfel"). Negative, 0 or positive.
int newFritzPhoneBookCompare(const QString &name, const QString &other);
// One-number format: lower case by character codes, so names beginning with
// "Ä" come after every name beginning with an ASCII letter.
int oldFritzPhoneBookCompare(const QString &name, const QString &other);

// Whether `a` comes before `b` in the box.
bool precedes(const QVariantMap &a, const QVariantMap &b, bool newFormat);
QVariantList sortedAsBox(QVariantList entries, bool newFormat);

} // namespace QVXFritzBoxPhoneBookOrder
