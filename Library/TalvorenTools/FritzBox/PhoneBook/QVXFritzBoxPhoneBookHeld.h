#pragma once

#include <QHash>
#include <QMutex>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// What the box holds of each entry of the classic phone book, by the entry's
// identity: as last read from the box, or as last written to it. The queue
// finds an entry in the box by it, and the positions ("fritzId") of the
// entries follow from it. Safe from any thread.
class QVXFritzBoxPhoneBookHeld
{
public:
    std::optional<QVariantMap> entry(quint64 uid) const;
    bool contains(quint64 uid) const;
    void set(quint64 uid, const QVariantMap &entry);
    void remove(quint64 uid);
    // Everything at once, after a merge.
    void replace(const QHash<quint64, QVariantMap> &entries);
    void clear();

    // Each held entry's position in the box's order of them (renumbered here too).
    QHash<quint64, int> renumber(bool newFormat);

private:
    mutable QMutex m_mutex;
    QHash<quint64, QVariantMap> m_entries;
};
