#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookHeld.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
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
    for (int i = 0; i < sorted.size(); ++i)
        positions.insert(QVXFritzBoxPhoneBookEntry::uid(sorted.at(i).toMap()), i);
    for (auto each = m_entries.begin(); each != m_entries.end(); ++each)
        each->insert(QVXPhoneBookFritzIDKey, QString::number(positions.value(each.key())));
    return positions;
}
