#pragma once

#include "Platform/AddressBook/AddressBook.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// Keys of a phone-number entry of phoneNumbers().
inline const QString QVXABPhoneEntryValueKey = QStringLiteral("value");
inline const QString QVXABPhoneEntryLabelKey = QStringLiteral("label");
inline const QString QVXABPhoneEntryLocalizedLabelKey = QStringLiteral("localizedLabel");
inline const QString QVXABPhoneEntryDisplayStringKey = QStringLiteral("displayString");
inline const QString QVXABPhoneEntryPrimaryValueKey = QStringLiteral("primaryValue"); // present for the primary number only

// How the suite names a person and reads and adds a person's telephone numbers.
namespace ABPersonQVX {

// The name to show: name parts in the person's order with the organisation,
// else the first AIM address, else "untitled".
QString displayName(const AddressBookPerson &person, bool defaultFirstNameFirst = true);
bool showAsCompany(const AddressBookPerson &person);
// The person's own ordering, else the address book's default.
bool firstNameFirst(const AddressBookPerson &person, bool defaultFirstNameFirst = true);

QString fullNameStartingFirst(const AddressBookPerson &person);  // first middle last suffix title
QString fullNameStartingLast(const AddressBookPerson &person);   // last suffix title first middle
QString fullNameStartingCompany(const AddressBookPerson &person);    // "Company: Full Name"
QString fullNameStartingCompanyOld(const AddressBookPerson &person); // "Company (Full Name)"

// The number marked as preferred; a null string when none is.
QString primaryPhoneValue(const AddressBookPerson &person);
// One record per number, in the card's order.
QVariantList phoneNumbers(const AddressBookPerson &person);
// The numbers whose label equals `label` ignoring case.
QStringList valuesForPhoneLabel(const AddressBookPerson &person, const QString &label);
QString valueForPhoneLabel(const AddressBookPerson &person, const QString &label);
// A number's identifier within its person (its place among the person's numbers),
// and back; -1 when the identifier names none of the person's numbers.
QString phoneIdentifier(qsizetype index);
qsizetype phoneIndexForIdentifier(const AddressBookPerson &person, const QString &identifier);
// The place of the primary number, else 0; -1 without numbers.
qsizetype primaryPhoneIndex(const AddressBookPerson &person);

// Adds the number under the label to the person's card and saves it.
VoidResult addPhoneValue(AddressBook &book, const AddressBookPerson &person, const QString &number,
                         const QString &label);

} // namespace ABPersonQVX
