#pragma once

#include "Library/TalvorenTools/AddressBook/AddressBookNameIndex.h"
#include "Platform/AddressBook/AddressBook.h"

// Searches of the address book by telephone label and value.
namespace ABAddressBookQVX {

// People with a number under `label` whose value equals `value`, both ignoring case; none without a label.
QList<AddressBookPerson> recordsMatchingPhoneValue(const AddressBookSnapshot &book, const QString &value,
                                                   const QString &label);
// People with at least one number under `label` (ignoring case); none without a label.
QList<AddressBookPerson> recordsMatchingPhoneLabel(const AddressBookSnapshot &book, const QString &label);

using NamePart = AddressBookNameIndex::Part;
// People whose last name, first name or organisation begins with `prefix`,
// ignoring case and accents, in the order of that name; at most `limit` (0: all).
QList<AddressBookPerson> recordsWithNamePrefix(const std::shared_ptr<const AddressBookSnapshot> &book, NamePart part,
                                               const QString &prefix, qsizetype limit = 0);
// People any of whose three names begins with `prefix`, in the book's order; everybody for an empty prefix.
QList<AddressBookPerson> recordsWithAnyNamePrefix(const std::shared_ptr<const AddressBookSnapshot> &book,
                                                  const QString &prefix);

} // namespace ABAddressBookQVX
