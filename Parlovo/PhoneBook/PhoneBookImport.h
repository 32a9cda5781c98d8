#pragma once

#include "Platform/AddressBook/AddressBookPerson.h"

#include <QVariantList>
#include <QVariantMap>

#include <optional>

class QVXFritzBoxPhoneBook;

// Address-book people made into phone-book entries.
namespace PhoneBookImport {

enum class Refusal {
    NoNumbers,      // the person has no telephone number
    AlreadyThere,   // an entry of that name holds one of the person's numbers
    NoUsableNumber, // none of the person's numbers fits the phone book's slots
};

// The entry for `person`, to go into the phone book whose entries are
// `existing`: the person's name, shortened to the box's length and made unique
// among the names there ("Meier 1"), with the numbers labelled work, mobile and
// home (three-number format) or the primary number (one-number format),
// normalised. Nothing, and why, when the person gives no entry. The entry is
// not validated yet.
std::optional<QVariantMap> entryFromPerson(const AddressBookPerson &person, const QVariantList &existing,
                                           const QVXFritzBoxPhoneBook &phoneBook, Refusal *refusal = nullptr);

} // namespace PhoneBookImport
