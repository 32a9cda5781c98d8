#pragma once

#include "Platform/AddressBook/AddressBook.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// The address-book side of an entry being edited: the people it matches and
// the names offered while its name is typed.
namespace PhoneBookPersonMatching {

// The people who match the entry: those the reverse lookup found for its
// numbers (kept only when found for every number with results), and one
// person whose full name is the entry's name, searched by the name's first
// word (without a trailing ":") as a last name, first name or organisation.
QList<AddressBookPerson> matchingPersons(const QVariantMap &entry, const std::shared_ptr<const AddressBookSnapshot> &book);

// Names to complete `text` with: of the people with a telephone number whose
// last name, first name or organisation begins with it, the full name in that
// order ("Muster Anna", "Anna Muster", "Acme GmbH: Anna Muster"), sorted;
// at most MaximumCompletionsPerName of each kind of name (typing more narrows them).
constexpr qsizetype MaximumCompletionsPerName = 200;
QStringList completions(const QString &text, const std::shared_ptr<const AddressBookSnapshot> &book);

} // namespace PhoneBookPersonMatching
