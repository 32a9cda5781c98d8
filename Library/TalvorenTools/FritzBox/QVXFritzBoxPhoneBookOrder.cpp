/*
 * Sorts phone-book entries into the order of the box. The comparison goes through its criteria in
 * turn, from importance over name, speed dial and last known position to the UID, and the first
 * difference decides. The two formats differ in how they compare names, in which slots' speed
 * dials count and in the direction of those speed dials.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookOrder.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookEntry.h"

#include <algorithm>
#include <limits>

namespace {

// Works on whole code points, since comparing UTF-16 units would put U+1F600, stored as a
// surrogate pair starting with 0xD83D, before U+FF21. A text that is the beginning of the other
// comes first, as "ann" before "anna".
int compareCodePoints(const QString &a, const QString &b)
{
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    const auto [l, r] = std::mismatch(left.cbegin(), left.cend(), right.cbegin(), right.cend());
    if (l == left.cend())
        return r == right.cend() ? 0 : -1;
    if (r == right.cend())
        return 1;
    return *l < *r ? -1 : 1;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Position last known; entries not in the box come after all others.
qint64 knownPosition(const QVariantMap &entry)
{
    // An ID that is missing, not a number or negative counts as unknown; two such entries tie here
    // and are told apart by their UIDs.
    bool ok = false;
    const qint64 position = entry.value(QVXPhoneBookFritzIDKey).toString().toLongLong(&ok);
    return ok && position >= 0 ? position : std::numeric_limits<qint64>::max();
}

} // namespace

namespace QVXFritzBoxPhoneBookOrder {

// Spells umlauts out, so "Müller" and "Mueller" compare equal and the later criteria decide
// between them.
int newFritzPhoneBookCompare(const QString &name, const QString &other)
{
    auto spelt = [](const QString &text) {
        QString lower = text.toLower();
        lower.replace(u'ä', QLatin1String("ae"));
        lower.replace(u'ö', QLatin1String("oe"));
        lower.replace(u'ü', QLatin1String("ue"));
        lower.replace(u'ß', QLatin1String("ss"));
        return lower;
    };
    return compareCodePoints(spelt(name), spelt(other));
}

// Umlauts keep their code points here, so "Ärger" (ä is U+00E4) comes after "Zorn".
int oldFritzPhoneBookCompare(const QString &name, const QString &other)
{
    return compareCodePoints(name.toLower(), other.toLower());
}

bool precedes(const QVariantMap &a, const QVariantMap &b, bool newFormat)
{
    using namespace QVXFritzBoxPhoneBookEntry;
    const bool importantA = isImportant(a);
    if (importantA != isImportant(b))
        return importantA;

    const QString nameA = a.value(QVXPhoneBookNameKey).toString();
    const QString nameB = b.value(QVXPhoneBookNameKey).toString();
    if (const int byName = newFormat ? newFritzPhoneBookCompare(nameA, nameB) : oldFritzPhoneBookCompare(nameA, nameB))
        return byName < 0;

    if (newFormat) {
        // The speed dials are compared as text, so an empty one comes before a set one here, while
        // the descending branch below puts it last.
        for (const QString &slotName : {QVXPhoneBookLabelHome, QVXPhoneBookLabelMobile, QVXPhoneBookLabelWork}) {
            const int bySpeedDial = sign(QString::compare(slotText(a, slotName, QVXPhoneBookSpeedDialKey),
                                                          slotText(b, slotName, QVXPhoneBookSpeedDialKey)));
            if (bySpeedDial != 0)
                return bySpeedDial < 0;
        }
    } else {
        const int bySpeedDial = sign(QString::compare(slotText(a, QVXPhoneBookLabelSingleNumber, QVXPhoneBookSpeedDialKey),
                                                      slotText(b, QVXPhoneBookLabelSingleNumber, QVXPhoneBookSpeedDialKey)));
        if (bySpeedDial != 0)
            return bySpeedDial > 0; // descending
    }

    if (const qint64 positionA = knownPosition(a), positionB = knownPosition(b); positionA != positionB)
        return positionA < positionB;
    return uid(a) < uid(b);
}

QVariantList sortedAsBox(QVariantList entries, bool newFormat)
{
    std::stable_sort(entries.begin(), entries.end(), [newFormat](const QVariant &a, const QVariant &b) {
        return precedes(a.toMap(), b.toMap(), newFormat);
    });
    return entries;
}

} // namespace QVXFritzBoxPhoneBookOrder
