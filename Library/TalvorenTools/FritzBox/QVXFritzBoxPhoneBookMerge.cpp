/*
 * Brings a list freshly loaded from the box into the list on show. Loaded entries are paired with
 * shown ones by name, and by number among namesakes; a pair keeps the shown entry's UID and place.
 * New shown entries keep their place without being paired, unpaired loaded ones go to the end, and
 * unpaired shown ones drop out and are counted.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookMerge.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPhoneBookEntry.h"

#include <optional>

namespace {

using namespace QVXFritzBoxPhoneBookEntry;

// Compares slot by slot, so the same number in two different slots does not count. Empty numbers
// never match.
bool sharesNumberInSlot(const QVariantMap &a, const QVariantMap &b)
{
    for (const QString &slotName : allSlots()) {
        const QString number = slotText(a, slotName, QVXPhoneBookPhoneNumberKey);
        if (!number.isEmpty() && number == slotText(b, slotName, QVXPhoneBookPhoneNumberKey))
            return true;
    }
    return false;
}

// The index in `candidates` of the shown entry that stands for `loaded`.
std::optional<int> counterpart(const QVariantList &candidates, const QVariantMap &loaded)
{
    const QString name = loaded.value(QVXPhoneBookNameKey).toString();
    QList<int> sameName;
    for (int i = 0; i < candidates.size(); ++i) {
        if (candidates.at(i).toMap().value(QVXPhoneBookNameKey).toString() == name)
            sameName.append(i);
    }
    // A lone namesake is taken even when its numbers differ, so an edited number counts as a
    // change and not as a removal plus an addition.
    if (sameName.size() == 1)
        return sameName.first();
    for (const int i : sameName) {
        if (sharesNumberInSlot(candidates.at(i).toMap(), loaded))
            return i;
    }
    return std::nullopt;
}

} // namespace

QVXFritzBoxPhoneBookMerge QVXFritzBoxPhoneBookMerge::merge(const QVariantList &shownEntries, const QVariantList &loaded)
{
    QVXFritzBoxPhoneBookMerge result;
    QVariantList shown;
    // The UIDs must be there before the pairing, as replacements are stored and found by them.
    for (const QVariant &each : shownEntries)
        shown.append(withUID(each.toMap()));

    // Shown entries that stand for entries of the box, in their order.
    QVariantList candidates;
    for (const QVariant &each : shown) {
        if (!isNew(each.toMap()))
            candidates.append(each);
    }

    QHash<quint64, QVariantMap> replacements;
    QVariantList additions;
    for (const QVariant &each : loaded) {
        const QVariantMap box = each.toMap();
        const std::optional<int> index = counterpart(candidates, box);
        if (!index) {
            const QVariantMap added = withUID(box);
            additions.append(added);
            result.boxEntries.insert(uid(added), added);
            continue;
        }
        // Taking the candidate out keeps a second loaded entry from claiming it, and can leave one
        // namesake alone. With "Anna" 11 and "Anna" 22 shown and "Anna" 11 and "Anna" 33 loaded,
        // all in one slot, the first pair meets by number and the second by name alone.
        const QVariantMap old = candidates.takeAt(*index).toMap();
        QVariantMap merged;
        if (sameContent(old, box)) {
            // Same entry: only its position may have moved; its lookups stay.
            merged = old;
            merged.insert(QVXPhoneBookFritzIDKey, box.value(QVXPhoneBookFritzIDKey));
        } else {
            merged = box;
            merged.insert(QVXPhoneBookEntryUIDKey, old.value(QVXPhoneBookEntryUIDKey));
            merged = withUID(merged);
            ++result.changed;
        }
        replacements.insert(uid(old), merged);
        result.boxEntries.insert(uid(merged), merged);
    }

    for (const QVariant &each : shown) {
        const QVariantMap entry = each.toMap();
        if (isNew(entry)) {
            result.phoneBook.append(entry);
            continue;
        }
        const auto replacement = replacements.constFind(uid(entry));
        if (replacement != replacements.constEnd())
            result.phoneBook.append(*replacement);
        else
            ++result.removed;
    }
    result.added = int(additions.size());
    result.phoneBook.append(additions);
    return result;
}
