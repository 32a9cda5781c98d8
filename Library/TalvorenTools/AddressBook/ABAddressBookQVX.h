#pragma once

#include "Platform/AddressBook/AddressBook.h"

// Searches of the address book by telephone label and value.
namespace ABAddressBookQVX {

// People with a number under `label` whose value equals `value`, both ignoring case; none without a label.
QList<AddressBookPerson> recordsMatchingPhoneValue(const AddressBookSnapshot &book, const QString &value,
                                                   const QString &label);
// People with at least one number under `label` (ignoring case); none without a label.
QList<AddressBookPerson> recordsMatchingPhoneLabel(const AddressBookSnapshot &book, const QString &label);

} // namespace ABAddressBookQVX
