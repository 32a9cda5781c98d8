#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookMerge.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"

#include <optional>

namespace {

using namespace QVXFritzBoxPhoneBookEntry;

bool sharesNumberInSlot(const QVariantMap &a, const QVariantMap &b)
{
    for (const QString &slotName : allSlots()) {
        const QString number = slotText(a, slotName, QVXPhoneBookPhoneNumberKey);
        if (!number.isEmpty() && number == slotText(b, slotName, QVXPhoneBookPhoneNumberKey))
            return true;
    }
    return false;
}

// The shown entries that stand for entries of the box, findable by name; each is taken once.
class Candidates
{
public:
    explicit Candidates(const QVariantList &shown)
    {
        for (const QVariant &each : shown) {
            const QVariantMap entry = each.toMap();
            if (isNew(entry))
                continue;
            m_byName[entry.value(QVXPhoneBookNameKey).toString()].append(int(m_entries.size()));
            m_entries.append(entry);
        }
        m_taken.fill(false, m_entries.size());
    }

    // Takes the shown entry that stands for `loaded`: the only one left of its
    // name, else the first of that name sharing a number in the same slot.
    std::optional<QVariantMap> take(const QVariantMap &loaded)
    {
        QList<int> sameName;
        for (const int index : m_byName.value(loaded.value(QVXPhoneBookNameKey).toString())) {
            if (!m_taken.at(index))
                sameName.append(index);
        }
        std::optional<int> found;
        if (sameName.size() == 1)
            found = sameName.first();
        for (qsizetype i = 0; !found && i < sameName.size(); ++i) {
            if (sharesNumberInSlot(m_entries.at(sameName.at(i)), loaded))
                found = sameName.at(i);
        }
        if (!found)
            return std::nullopt;
        m_taken[*found] = true;
        return m_entries.at(*found);
    }

private:
    QList<QVariantMap> m_entries;
    QHash<QString, QList<int>> m_byName;
    QList<bool> m_taken;
};

} // namespace

QVXFritzBoxPhoneBookMerge QVXFritzBoxPhoneBookMerge::merge(const QVariantList &shownEntries, const QVariantList &loaded)
{
    QVXFritzBoxPhoneBookMerge result;
    QVariantList shown;
    for (const QVariant &each : shownEntries)
        shown.append(withUID(each.toMap()));

    Candidates candidates(shown);
    QHash<quint64, QVariantMap> replacements;
    QVariantList additions;
    for (const QVariant &each : loaded) {
        const QVariantMap box = each.toMap();
        const std::optional<QVariantMap> counterpart = candidates.take(box);
        if (!counterpart) {
            const QVariantMap added = withUID(box);
            additions.append(added);
            result.boxEntries.insert(uid(added), added);
            continue;
        }
        const QVariantMap &old = *counterpart;
        QVariantMap merged;
        if (sameContent(old, box)) {
            // Same entry: only its position may have moved; its lookups stay.
            merged = old;
            merged.insert(QVXPhoneBookFritzIDKey, box.value(QVXPhoneBookFritzIDKey));
        } else {
            merged = box;
            merged.insert(QVXPhoneBookEntryUIDKey, old.value(QVXPhoneBookEntryUIDKey));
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
