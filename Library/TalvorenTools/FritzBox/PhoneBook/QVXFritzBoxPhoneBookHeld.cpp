/*
 * Keeps a table of entry maps by identity, plus the bookkeeping that lets a page merge respect
 * changes in flight. A change is opened with changeQueued and closed with changeDone, which needs
 * the same identity and command code for the counts to balance. A merge takes its snapshot from
 * pending and hands its result back through replace. The methods share one non-recursive mutex, so
 * none may call another while holding it.
 */
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookHeld.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookOrder.h"

std::optional<QVariantMap> QVXFritzBoxPhoneBookHeld::entry(quint64 uid) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_entries.constFind(uid);
    if (found == m_entries.constEnd())
        return std::nullopt;
    return *found;
}

bool QVXFritzBoxPhoneBookHeld::contains(quint64 uid) const
{
    QMutexLocker lock(&m_mutex);
    return m_entries.contains(uid);
}

void QVXFritzBoxPhoneBookHeld::set(quint64 uid, const QVariantMap &entry)
{
    QMutexLocker lock(&m_mutex);
    m_entries.insert(uid, entry);
}

void QVXFritzBoxPhoneBookHeld::remove(quint64 uid)
{
    QMutexLocker lock(&m_mutex);
    m_entries.remove(uid);
}

void QVXFritzBoxPhoneBookHeld::replace(const QHash<quint64, QVariantMap> &entries)
{
    QMutexLocker lock(&m_mutex);
    m_entries = entries;
}

void QVXFritzBoxPhoneBookHeld::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
    // The write and delete counts and m_changes stay: a changeDone still to come lowers the
    // counts, and a restarted counter could repeat a value read earlier.
    m_keptAsTyped.clear();
}

void QVXFritzBoxPhoneBookHeld::changeQueued(quint64 uid, int commandCode)
{
    QMutexLocker lock(&m_mutex);
    // Counts rather than flags, as an entry can have several changes in flight: after two writes
    // queued and one done, 1 is left and pending still reports the entry.
    ++(commandCode == QVXFritzPhoneBookOperationDelete ? m_deletes : m_writes)[uid];
    ++m_changes;
}

void QVXFritzBoxPhoneBookHeld::changeDone(quint64 uid, int commandCode)
{
    QMutexLocker lock(&m_mutex);
    QHash<quint64, int> &changes = commandCode == QVXFritzPhoneBookOperationDelete ? m_deletes : m_writes;
    // pending goes by the keys alone, so an entry whose count reaches 0 has to leave the hash.
    if (--changes[uid] <= 0)
        changes.remove(uid);
    ++m_changes;
}

void QVXFritzBoxPhoneBookHeld::keepAsTyped(quint64 uid)
{
    QMutexLocker lock(&m_mutex);
    m_keptAsTyped.insert(uid);
}

void QVXFritzBoxPhoneBookHeld::forget(quint64 uid)
{
    QMutexLocker lock(&m_mutex);
    m_keptAsTyped.remove(uid);
}

quint64 QVXFritzBoxPhoneBookHeld::changes() const
{
    QMutexLocker lock(&m_mutex);
    return m_changes;
}

QVXFritzBoxPhoneBookMerge::Pending QVXFritzBoxPhoneBookHeld::pending() const
{
    QMutexLocker lock(&m_mutex);
    QVXFritzBoxPhoneBookMerge::Pending pending;
    pending.held = m_entries;
    pending.kept = m_keptAsTyped;
    for (auto each = m_writes.cbegin(); each != m_writes.cend(); ++each)
        pending.kept.insert(each.key());
    for (auto each = m_deletes.cbegin(); each != m_deletes.cend(); ++each)
        pending.deleting.insert(each.key());
    return pending;
}

QHash<quint64, int> QVXFritzBoxPhoneBookHeld::renumber(bool newFormat)
{
    QMutexLocker lock(&m_mutex);
    QVariantList held;
    held.reserve(m_entries.size());
    for (auto each = m_entries.cbegin(); each != m_entries.cend(); ++each)
        held.append(each.value());
    const QVariantList sorted = QVXFritzBoxPhoneBookOrder::sortedAsBox(held, newFormat);
    QHash<quint64, int> positions;
    // The identity read from each map must equal the key it is held under; a key without a
    // position would be numbered 0 below.
    for (int i = 0; i < sorted.size(); ++i)
        positions.insert(QVXFritzBoxPhoneBookEntry::uid(sorted.at(i).toMap()), i);
    for (auto each = m_entries.begin(); each != m_entries.end(); ++each)
        each->insert(QVXPhoneBookFritzIDKey, QString::number(positions.value(each.key())));
    return positions;
}
