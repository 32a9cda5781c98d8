#pragma once

#include <QHash>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

// A classic phone book read again from the box, merged into the one the user
// sees, so that entries keep their identity (and the editor its selection):
// each loaded entry takes the place of the entry that stands for it (the one
// the box held with the same content, else the only one of its name, else of
// several the first sharing a number in the same slot); shown entries the box
// no longer has go; loaded entries without a counterpart are added at the end.
// Entries not yet created in the box ("fritzId" "-1") are the user's and stay
// as they are.
//
// Changes still on their way to the box are not undone by a read in between:
// an entry with a change pending stays as the user made it, found in the page
// by what the box held of it (or by the user's version, once it is written),
// and an entry being deleted is not shown again. What the box holds of them
// is what the page shows; an entry the page no longer shows is held no more,
// so its change finds it gone, and the user's version becomes an entry not
// yet in the box ("-1"), to be saved as one of its own.
struct QVXFritzBoxPhoneBookMerge
{
    struct Pending
    {
        // What the box held of each entry, by identity.
        QHash<quint64, QVariantMap> held;
        // Entries whose shown version stays: a write is on its way, or the box could not take one.
        QSet<quint64> kept;
        // Entries on their way out of the box (no longer shown).
        QSet<quint64> deleting;
    };

    // The merged phone book.
    QVariantList phoneBook;
    // The box's own view of each entry it holds, by identity, as loaded.
    QHash<quint64, QVariantMap> boxEntries;
    // How many shown entries were changed, added and removed.
    int changed = 0;
    int added = 0;
    int removed = 0;

    static QVXFritzBoxPhoneBookMerge merge(const QVariantList &shown, const QVariantList &loaded, const Pending &pending = {});
};
