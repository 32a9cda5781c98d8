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

// What the box holds of an entry, as one text: entries with the same one are the same for the box.
QString contentKey(const QVariantMap &entry)
{
    QString key = entry.value(QVXPhoneBookNameKey).toString();
    key += isImportant(entry) ? QStringLiteral("\x01" "1") : QStringLiteral("\x01" "0");
    for (const QString &slotName : allSlots()) {
        for (const QString &value : {QVXPhoneBookPhoneNumberKey, QVXPhoneBookSpeedDialKey, QVXPhoneBookVanityKey})
            key += u'\x01' + slotText(entry, slotName, value);
    }
    return key;
}

// The entries that may stand for loaded ones, each taken once.
class Candidates
{
public:
    // `matchAs`: what the entry is found by in the page; `written`: the user's
    // version too, once its change may have reached the box; `byName`: also of
    // its name alone (a new entry is found by its whole content only).
    void add(quint64 uid, const QVariantMap &matchAs, const std::optional<QVariantMap> &written, bool byName)
    {
        const int index = int(m_uids.size());
        m_uids.append(uid);
        m_matchAs.append(matchAs);
        m_taken.append(false);
        m_byContent[contentKey(matchAs)].append(index);
        if (written)
            m_byContent[contentKey(*written)].append(index);
        if (byName)
            m_byName[matchAs.value(QVXPhoneBookNameKey).toString()].append(index);
    }

    // The entry that stands for `loaded`, if any.
    std::optional<quint64> take(const QVariantMap &loaded)
    {
        std::optional<int> found;
        for (const int index : m_byContent.value(contentKey(loaded))) {
            if (!m_taken.at(index)) {
                found = index;
                break;
            }
        }
        QList<int> sameName;
        if (!found) {
            for (const int index : m_byName.value(loaded.value(QVXPhoneBookNameKey).toString())) {
                if (!m_taken.at(index))
                    sameName.append(index);
            }
            if (sameName.size() == 1)
                found = sameName.first();
        }
        for (qsizetype i = 0; !found && i < sameName.size(); ++i) {
            if (sharesNumberInSlot(m_matchAs.at(sameName.at(i)), loaded))
                found = sameName.at(i);
        }
        if (!found)
            return std::nullopt;
        m_taken[*found] = true;
        return m_uids.at(*found);
    }

    // Those no loaded entry stood for.
    QSet<quint64> untaken() const
    {
        QSet<quint64> left;
        for (qsizetype i = 0; i < m_uids.size(); ++i) {
            if (!m_taken.at(i))
                left.insert(m_uids.at(i));
        }
        return left;
    }

private:
    QList<quint64> m_uids;
    QList<QVariantMap> m_matchAs;
    QList<bool> m_taken;
    QHash<QString, QList<int>> m_byContent;
    QHash<QString, QList<int>> m_byName;
};

} // namespace

QVXFritzBoxPhoneBookMerge QVXFritzBoxPhoneBookMerge::merge(const QVariantList &shownEntries, const QVariantList &loaded,
                                                           const Pending &pending)
{
    QVXFritzBoxPhoneBookMerge result;
    QVariantList shown;
    for (const QVariant &each : shownEntries)
        shown.append(withUID(each.toMap()));

    Candidates candidates;
    QHash<quint64, QVariantMap> shownByUID;
    for (const QVariant &each : shown) {
        const QVariantMap entry = each.toMap();
        const quint64 id = uid(entry);
        shownByUID.insert(id, entry);
        const bool kept = pending.kept.contains(id);
        const auto held = pending.held.constFind(id);
        if (isNew(entry)) {
            // Not in the box, unless its write just went through.
            if (kept)
                candidates.add(id, entry, std::nullopt, false);
            continue;
        }
        const QVariantMap matchAs = held != pending.held.constEnd() ? *held : entry;
        candidates.add(id, matchAs, kept ? std::optional<QVariantMap>(entry) : std::nullopt, true);
    }
    for (const quint64 id : pending.deleting) {
        if (const auto held = pending.held.constFind(id); held != pending.held.constEnd())
            candidates.add(id, *held, std::nullopt, true);
    }

    QHash<quint64, QVariantMap> replacements;
    QVariantList additions;
    for (const QVariant &each : loaded) {
        const QVariantMap box = each.toMap();
        const std::optional<quint64> counterpart = candidates.take(box);
        if (!counterpart) {
            const QVariantMap added = withUID(box);
            additions.append(added);
            result.boxEntries.insert(uid(added), added);
            continue;
        }
        QVariantMap boxView = box;
        boxView.insert(QVXPhoneBookEntryUIDKey, QString::number(*counterpart));
        if (pending.deleting.contains(*counterpart) || pending.kept.contains(*counterpart)) {
            // Its change is on its way: the box's view is held, the user's stays shown.
            result.boxEntries.insert(*counterpart, boxView);
            continue;
        }
        const QVariantMap &old = shownByUID.value(*counterpart);
        QVariantMap merged;
        if (sameContent(old, box)) {
            // Same entry: only its position may have moved; its lookups stay.
            merged = old;
            merged.insert(QVXPhoneBookFritzIDKey, box.value(QVXPhoneBookFritzIDKey));
        } else {
            merged = boxView;
            ++result.changed;
        }
        replacements.insert(*counterpart, merged);
        result.boxEntries.insert(*counterpart, merged);
    }

    for (const QVariant &each : shown) {
        const QVariantMap entry = each.toMap();
        const quint64 id = uid(entry);
        if (isNew(entry)) {
            result.phoneBook.append(entry);
            continue;
        }
        if (pending.kept.contains(id)) {
            // The user's version stays; one the box no longer shows is the user's alone now.
            QVariantMap kept = entry;
            if (!result.boxEntries.contains(id))
                kept.insert(QVXPhoneBookFritzIDKey, QVXPhoneBookNewFritzID);
            result.phoneBook.append(kept);
            continue;
        }
        const auto replacement = replacements.constFind(id);
        if (replacement != replacements.constEnd())
            result.phoneBook.append(*replacement);
        else
            ++result.removed;
    }
    result.added = int(additions.size());
    result.phoneBook.append(additions);
    return result;
}
