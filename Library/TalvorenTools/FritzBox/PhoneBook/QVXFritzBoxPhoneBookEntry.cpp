/*
 * Reads and reshapes entry records held as nested maps, one inner map per number slot. Functions
 * that change a record take it by value and return the changed copy, so the caller's record stays
 * as it was. Absent slots or values read as empty, which lets the same code handle both formats.
 * Apart from the identity counter no state is shared.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"

#include "Parlovo/TR064/FritzXmlContactSource.h"

#include <atomic>

namespace QVXFritzBoxPhoneBookEntry {

QStringList slotsOfFormat(bool newFormat)
{
    if (newFormat)
        return {QVXPhoneBookLabelHome, QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile};
    return {QVXPhoneBookLabelSingleNumber};
}

// Includes the slots of both formats, so loops over it work without knowing which one an entry
// has.
QStringList allSlots()
{
    return {QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile, QVXPhoneBookLabelHome, QVXPhoneBookLabelSingleNumber};
}

QVariantMap slot(const QVariantMap &entry, const QString &slotName)
{
    return entry.value(slotName).toMap();
}

QString slotText(const QVariantMap &entry, const QString &slotName, const QString &key)
{
    return slot(entry, slotName).value(key).toString();
}

bool isImportant(const QVariantMap &entry)
{
    return entry.value(QVXPhoneBookImportantKey).toBool();
}

bool isNew(const QVariantMap &entry)
{
    return entry.value(QVXPhoneBookFritzIDKey).toString() == QVXPhoneBookNewFritzID;
}

bool hasLabels(const QVariantMap &entry)
{
    return entry.value(QVXPhoneBookHasLabelsKey).toBool();
}

quint64 uid(const QVariantMap &entry)
{
    // Absent or non-numeric text converts to 0, the value that stands for no identity.
    return entry.value(QVXPhoneBookEntryUIDKey).toString().toULongLong();
}

quint64 newUID()
{
    // Counting starts at 1 so that 0 is never handed out, and the atomic increment keeps
    // identities distinct when several threads ask at once.
    static std::atomic<quint64> next{1};
    return next.fetch_add(1);
}

QVariantMap withUID(QVariantMap entry)
{
    if (uid(entry) == 0)
        entry.insert(QVXPhoneBookEntryUIDKey, QString::number(newUID()));
    return entry;
}

int indexOfUID(const QVariantList &entries, quint64 wanted)
{
    // Without this test a search for 0 would match the first entry that has no identity.
    if (wanted == 0)
        return -1;
    for (int i = 0; i < entries.size(); ++i) {
        if (uid(entries.at(i).toMap()) == wanted)
            return i;
    }
    return -1;
}

QVariantMap newEntry(bool newFormat)
{
    QVariantMap entry;
    for (const QString &slotName : allSlots())
        entry.insert(slotName, QVariantMap());
    entry.insert(QVXPhoneBookFritzIDKey, QVXPhoneBookNewFritzID);
    entry.insert(QVXPhoneBookHasLabelsKey, newFormat);
    entry.insert(QVXPhoneBookImportantKey, false);
    entry.insert(QVXPhoneBookNameKey, QString());
    return withUID(entry);
}

QVariantMap withoutLookups(QVariantMap entry)
{
    entry.remove(QVXPhoneBookDidLookupKey);
    for (const QString &slotName : allSlots()) {
        if (!entry.contains(slotName))
            continue;
        // This is a copy of the inner map, so it has to be inserted again for the removal to take
        // effect; that is skipped when there was nothing to remove.
        QVariantMap values = slot(entry, slotName);
        if (values.remove(QVXPhoneBookABLookupKey) > 0)
            entry.insert(slotName, values);
    }
    return entry;
}

bool sameContent(const QVariantMap &a, const QVariantMap &b)
{
    if (a.value(QVXPhoneBookNameKey).toString() != b.value(QVXPhoneBookNameKey).toString() ||
        isImportant(a) != isImportant(b))
        return false;
    // Compares three texts in each of four slots. An absent slot equals an empty one, so a record
    // that merely lacks unused slots still counts as the same.
    for (const QString &slotName : allSlots()) {
        for (const QString &key : {QVXPhoneBookPhoneNumberKey, QVXPhoneBookSpeedDialKey, QVXPhoneBookVanityKey}) {
            if (slotText(a, slotName, key) != slotText(b, slotName, key))
                return false;
        }
    }
    return true;
}

QVariantMap numbersBySlot(const QVariantMap &entry)
{
    // The result is a sorted map, so callers walk it in the order of the slot names, not in that
    // of allSlots.
    QVariantMap numbers;
    for (const QString &slotName : allSlots()) {
        const QString number = slotText(entry, slotName, QVXPhoneBookPhoneNumberKey);
        if (!number.isEmpty())
            numbers.insert(slotName, number);
    }
    return numbers;
}

QStringList keptCodes(const QVariantMap &entry, const QString &key)
{
    const QVariant source = entry.value(QVXPhonebookContactSourceKey);
    // Entries made by newEntry carry no contact source and end here with an empty list.
    if (!source.canConvert<FritzXmlContactSource>())
        return {};
    const FritzXmlContactSource contact = source.value<FritzXmlContactSource>();
    if (contact.isNull())
        return {};
    // Any key other than the speed-dial key selects the vanities.
    return key == QVXPhoneBookSpeedDialKey ? contact.data().keptSpeedDials : contact.data().keptVanities;
}

} // namespace QVXFritzBoxPhoneBookEntry
