#pragma once

#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Platform/AddressBook/AddressBookPerson.h"

namespace ABPersonTelephoneNumbering {

// The label of the person's first number that normalises like `number`; a null string when none does.
QString phoneLabelForNumber(const AddressBookPerson &person, const QString &number,
                            const QVXTelephoneNumbering &numbering);

} // namespace ABPersonTelephoneNumbering
