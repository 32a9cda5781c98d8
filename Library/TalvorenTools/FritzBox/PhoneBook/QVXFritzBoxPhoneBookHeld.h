#pragma once

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookMerge.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// What the box holds of each entry of the classic phone book, by the entry's
// identity: as last read from the box, or as last written to it. The queue
// finds an entry in the box by it, and the positions ("fritzId") of the
// entries follow from it. It also knows which entries have changes on their
// way, so that a page read meanwhile leaves them as the user made them, and
// counts the changes queued and done, so that a page read before the last of
// them is not taken for the box's state. Safe from any thread.
class QVXFritzBoxPhoneBookHeld
{
public:
    std::optional<QVariantMap> entry(quint64 uid) const;
    bool contains(quint64 uid) const;
    void set(quint64 uid, const QVariantMap &entry);
    void remove(quint64 uid);
    void clear();

    // Each held entry's position in the box's order of them (renumbered here too).
    QHash<quint64, int> renumber(bool newFormat);

    // --- Changes on their way (by the queue)
    void changeQueued(quint64 uid, int commandCode);
    void changeDone(quint64 uid, int commandCode);
    // The box could not take the entry's write because it changed the entry:
    // the user's version stays, until it is written or deleted.
    void keepAsTyped(quint64 uid);
    void forget(quint64 uid);
    // Changes queued and done so far.
    quint64 changes() const;

    // For a merge: what is held, and the entries whose changes are on their way.
    QVXFritzBoxPhoneBookMerge::Pending pending() const;
    // After a merge: what the box holds now.
    void replace(const QHash<quint64, QVariantMap> &entries);

private:
    mutable QMutex m_mutex;
    QHash<quint64, QVariantMap> m_entries;
    QHash<quint64, int> m_writes;  // identity -> writes queued or running
    QHash<quint64, int> m_deletes; // identity -> deletes queued or running
    QSet<quint64> m_keptAsTyped;
    quint64 m_changes = 0;
};
