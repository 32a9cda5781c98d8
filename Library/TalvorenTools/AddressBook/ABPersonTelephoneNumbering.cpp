/*
 * Normalises the wanted number and the stored ones with the same numbering, so differently written
 * forms of one number can match.
 */
#include "Library/TalvorenTools/AddressBook/ABPersonTelephoneNumbering.h"

namespace ABPersonTelephoneNumbering {

QString phoneLabelForNumber(const AddressBookPerson &person, const QString &number,
                            const QVXTelephoneNumbering &numbering)
{
    const QString wanted = numbering.normalizeTelephoneNumber(number);
    // Otherwise a stored phone that also normalises to nothing would count as a match.
    if (wanted.isEmpty())
        return {};
    for (const AddressBookPhone &phone : person.phones) {
        if (numbering.normalizeTelephoneNumber(phone.value) == wanted)
            return phone.label;
    }
    return {};
}

} // namespace ABPersonTelephoneNumbering
