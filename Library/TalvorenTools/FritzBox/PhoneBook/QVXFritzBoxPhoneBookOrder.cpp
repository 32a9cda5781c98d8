/*
 * Sorts phone-book entries by a fixed chain of criteria and compares single names by the same
 * rules. An entry is first reduced to a SortKey; keyPrecedes then decides for both precedes and
 * sortedAsBox, so the pairwise test and the full sort agree. The format flag decides how umlauts
 * and "ß" are spelt, which slots supply speed dials, and in which direction those run.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookOrder.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"

#include <algorithm>
#include <numeric>
#include <limits>

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Position last known; entries not in the box come after all others.
qint64 knownPosition(const QVariantMap &entry)
{
    bool ok = false;
    const qint64 position = entry.value(QVXPhoneBookFritzIDKey).toString().toLongLong(&ok);
    // "-1", a missing value and text that is no number all end up at the maximum, so they lose the
    // position tie-break to "0", "1" and so on.
    return ok && position >= 0 ? position : std::numeric_limits<qint64>::max();
}

} // namespace

namespace QVXFritzBoxPhoneBookOrder {

namespace {

// What the order compares of an entry, worked out once per entry.
struct SortKey
{
    bool important = false;
    QList<uint> name;
    QStringList speedDials;
    qint64 position = 0;
    quint64 uid = 0;
};

QList<uint> nameKey(const QString &name, bool newFormat)
{
    QString lower = name.toLower();
    if (newFormat) {
        // Lower-casing has to come first: only the small letters are replaced, and "Ä" is caught
        // because it is "ä" by now.
        lower.replace(u'ä', QLatin1String("ae"));
        lower.replace(u'ö', QLatin1String("oe"));
        lower.replace(u'ü', QLatin1String("ue"));
        lower.replace(u'ß', QLatin1String("ss"));
    }
    // Whole code points, not UTF-16 units: a character stored as a surrogate pair would otherwise
    // sort before U+FF01, although its code is higher.
    return lower.toUcs4();
}

SortKey sortKey(const QVariantMap &entry, bool newFormat)
{
    using namespace QVXFritzBoxPhoneBookEntry;
    SortKey key;
    key.important = isImportant(entry);
    key.name = nameKey(entry.value(QVXPhoneBookNameKey).toString(), newFormat);
    const QStringList slotNames = newFormat ? QStringList{QVXPhoneBookLabelHome, QVXPhoneBookLabelMobile, QVXPhoneBookLabelWork}
                                            : QStringList{QVXPhoneBookLabelSingleNumber};
    for (const QString &slotName : slotNames)
        key.speedDials.append(slotText(entry, slotName, QVXPhoneBookSpeedDialKey));
    key.position = knownPosition(entry);
    key.uid = uid(entry);
    return key;
}

int compareKeys(const QList<uint> &a, const QList<uint> &b)
{
    // Stops at the first difference. If one key ends there, it is a prefix of the other and comes
    // first, so "ann" precedes "anna".
    const auto [l, r] = std::mismatch(a.cbegin(), a.cend(), b.cbegin(), b.cend());
    if (l == a.cend())
        return r == b.cend() ? 0 : -1;
    if (r == b.cend())
        return 1;
    return *l < *r ? -1 : 1;
}

bool keyPrecedes(const SortKey &a, const SortKey &b, bool newFormat)
{
    if (a.important != b.important)
        return a.important;
    if (const int byName = compareKeys(a.name, b.name))
        return byName < 0;
    for (qsizetype i = 0; i < a.speedDials.size() && i < b.speedDials.size(); ++i) {
        // Speed dials compare as text, so "10" is less than "9", and an empty one is less than any
        // other. In the descending one-number format, entries with a speed dial therefore precede
        // namesakes without one.
        const int bySpeedDial = sign(QString::compare(a.speedDials.at(i), b.speedDials.at(i)));
        if (bySpeedDial != 0)
            return newFormat ? bySpeedDial < 0 : bySpeedDial > 0; // one-number format: descending
    }
    if (a.position != b.position)
        return a.position < b.position;
    return a.uid < b.uid;
}

} // namespace

int newFritzPhoneBookCompare(const QString &name, const QString &other)
{
    return compareKeys(nameKey(name, true), nameKey(other, true));
}

int oldFritzPhoneBookCompare(const QString &name, const QString &other)
{
    return compareKeys(nameKey(name, false), nameKey(other, false));
}

bool precedes(const QVariantMap &a, const QVariantMap &b, bool newFormat)
{
    return keyPrecedes(sortKey(a, newFormat), sortKey(b, newFormat), newFormat);
}

QVariantList sortedAsBox(QVariantList entries, bool newFormat)
{
    QList<SortKey> keys;
    keys.reserve(entries.size());
    for (const QVariant &entry : entries)
        keys.append(sortKey(entry.toMap(), newFormat));
    QList<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices so that the keys, built once per entry, keep their places: an order of 2, 0, 1
    // means the third entry comes first. Entries equal even in identity keep their input order.
    std::stable_sort(order.begin(), order.end(),
                     [&keys, newFormat](qsizetype a, qsizetype b) { return keyPrecedes(keys.at(a), keys.at(b), newFormat); });
    QVariantList sorted;
    sorted.reserve(entries.size());
    for (const qsizetype index : order)
        sorted.append(entries.at(index));
    return sorted;
}

} // namespace QVXFritzBoxPhoneBookOrder
