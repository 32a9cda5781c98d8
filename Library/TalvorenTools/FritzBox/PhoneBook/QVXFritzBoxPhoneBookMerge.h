#pragma once

#include <QHash>
#include <QVariantList>
#include <QVariantMap>

// A classic phone book read again from the box, merged into the one the user
// sees, so that entries keep their identity (and the editor its selection):
// each loaded entry takes the place of the shown entry of the same name (of
// several, the one sharing a number in the same slot); shown entries the box
// no longer has go; loaded entries without a counterpart are added at the end.
// Entries not yet created in the box ("fritzId" "-1") are the user's and stay
// as they are.
struct QVXFritzBoxPhoneBookMerge
{
    // The merged phone book.
    QVariantList phoneBook;
    // The box's own view of each merged entry, by identity, as loaded.
    QHash<quint64, QVariantMap> boxEntries;
    // How many shown entries were changed, added and removed.
    int changed = 0;
    int added = 0;
    int removed = 0;

    static QVXFritzBoxPhoneBookMerge merge(const QVariantList &shown, const QVariantList &loaded);
};
