#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Reading and shaping phone-book entry records (QVariantMaps with the
// QVXPhoneBook... keys).
namespace QVXFritzBoxPhoneBookEntry {

// The slots a format writes: home, work, mobile (three numbers) or singleNumber.
QStringList slotsOfFormat(bool newFormat);
// Every slot in the order lookups and uniqueness checks visit them: work, mobile, home, singleNumber.
QStringList allSlots();

QVariantMap slot(const QVariantMap &entry, const QString &slotName);
// A text of a slot ("phoneNumber", "speedDial", ...); empty when the slot or the value is missing.
QString slotText(const QVariantMap &entry, const QString &slotName, const QString &key);
bool isImportant(const QVariantMap &entry);
bool isNew(const QVariantMap &entry);
bool hasLabels(const QVariantMap &entry);

// The entry's identity; 0 for an entry without one.
quint64 uid(const QVariantMap &entry);
// A fresh identity, unique in the process.
quint64 newUID();
// The entry with an identity: its own, else a fresh one.
QVariantMap withUID(QVariantMap entry);
// The index of the entry with this identity in `entries`, or -1.
int indexOfUID(const QVariantList &entries, quint64 uid);

// What Add makes: the four empty slots, "fritzId" "-1", "hasLabels" by format,
// not important, an empty name, and a fresh identity.
QVariantMap newEntry(bool newFormat);

// The entry without the address-book results ("didLookup", each slot's
// "addressBookLookup"): they are never written to the box.
QVariantMap withoutLookups(QVariantMap entry);

// Whether two entries hold the same for the box: name, importance and each
// slot's number, speed dial and vanity. Positions, identities and lookups do not count.
bool sameContent(const QVariantMap &a, const QVariantMap &b);

// Non-empty numbers of the entry, one per slot, keyed by slot.
QVariantMap numbersBySlot(const QVariantMap &entry);

// The speed dials ("speedDial") or vanities ("vanity") of the numbers the
// entry's contact keeps outside its slots, in their stored forms; none for an
// entry that did not come from a box's phone-book document.
QStringList keptCodes(const QVariantMap &entry, const QString &key);

} // namespace QVXFritzBoxPhoneBookEntry
