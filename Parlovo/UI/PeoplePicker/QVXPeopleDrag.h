#pragma once

#include "Platform/AddressBook/AddressBookPerson.h"

#include <QList>
#include <QString>
#include <QStringList>

class QMimeData;

// People dragged between the suite's windows (the picker, the phone-book
// editor, the dial panel): their address-book unique ids under a type of ours;
// and people in vCards dragged in from other programs.
inline const QString QVXPeopleMimeType = QStringLiteral("application/x-parlovo-addressbook-people");

namespace QVXPeopleDrag {

QMimeData *mimeDataForPeople(const QStringList &uniqueIds);
// The ids of our own drag; empty for any other.
QStringList uniqueIds(const QMimeData *data);
// The people of dropped vCards: local .vcf files of a uri-list, or text/vcard data.
// Files that are no single vCard, or larger than an address-book card may be, give nobody.
QList<AddressBookPerson> vCardPeople(const QMimeData *data);
// The drop offers vCards (without reading them).
bool offersVCards(const QMimeData *data);

} // namespace QVXPeopleDrag
