#pragma once

#include "Parlovo/Store/EntryHandle.h"

#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QVXTelephoneNumbering;
class StoreContext;

// Reverse lookups for store entries. The entry's handle travels as the lookup's
// context; the result is queued to the main thread and merged there into the
// entry, or dropped when the entry's store was switched or the entry removed
// in the meantime (so a late result never renames an entry of another store).
namespace ListEntryLookup {

// Starts a lookup of `number` for the entry. Main thread.
void start(StoreContext &context, const EntryHandle &entry, const std::shared_ptr<QVXTelephoneNumbering> &numbering,
           const QString &number, quint32 lookupType = QVXPhoneNumberLookupAddressBookThenDirectory,
           int queuePriority = QVXPhoneNumberLookupPriorityLow);
// One lookup of `number` whose result goes to each of the entries (entries of
// the same number share the query).
void start(StoreContext &context, const QList<EntryHandle> &entries,
           const std::shared_ptr<QVXTelephoneNumbering> &numbering, const QString &number,
           quint32 lookupType = QVXPhoneNumberLookupAddressBookThenDirectory,
           int queuePriority = QVXPhoneNumberLookupPriorityLow);

// Merges a result into the entry, on the main thread: a non-empty name
// (and, from the address book, its label, person and isResolved), a
// non-empty area, and the normalized number (also when absent). An empty
// result is logged and still merged. False when the entry is dead.
bool numberLookupFoundResult(StoreContext &context, const EntryHandle &entry, const std::optional<QVariantMap> &result);

} // namespace ListEntryLookup
