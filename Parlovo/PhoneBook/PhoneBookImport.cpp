/*
 * Turns an address-book person into a phone-book entry in three stages: it settles the name,
 * checks it against the entries already there, then fills the number slots the phone book's format
 * has. Numbers go through the box's own numbering both for comparing and for storing. A person who
 * gives no entry ends in a refusal with its reason.
 */
#include "Parlovo/PhoneBook/PhoneBookImport.h"

#include "Library/QVXAppKitAdditions/QVXStringAdditions.h"
#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Platform/AddressBook/AddressBookLabels.h"

#include <QSet>

namespace PhoneBookImport {

namespace {

// Lets a caller leave out the reason: a null pointer is skipped and the empty result returned all
// the same.
std::optional<QVariantMap> refuse(Refusal why, Refusal *refusal)
{
    if (refusal)
        *refusal = why;
    return std::nullopt;
}

void putNumber(QVariantMap &entry, const QString &slotName, const QString &number)
{
    // Reads the slot, changes it and writes it back, so other keys the new entry has in that slot
    // survive.
    QVariantMap values = entry.value(slotName).toMap();
    values.insert(QVXPhoneBookPhoneNumberKey, number);
    entry.insert(slotName, values);
}

} // namespace

std::optional<QVariantMap> entryFromPerson(const AddressBookPerson &person, const QVariantList &existing,
                                           const QVXFritzBoxPhoneBook &phoneBook, Refusal *refusal)
{
    if (person.phones.isEmpty())
        return refuse(Refusal::NoNumbers, refusal);
    const QVXTelephoneNumbering &numbering = *phoneBook.fritzBox()->telephoneNumbering();
    // Not const, because validating shortens the name to the box's length. This has to come before
    // the comparison below, which looks for the name in the form the entry would carry.
    QString name = ABPersonQVX::displayName(person);
    (void)phoneBook.validateName(name);

    QStringList names;
    bool nameTaken = false;
    // Collects the numbers from all entries of this name, whichever slot they are in.
    QSet<QString> numbersOfName;
    for (const QVariant &each : existing) {
        const QVariantMap entry = each.toMap();
        const QString entryName = entry.value(QVXPhoneBookNameKey).toString();
        names.append(entryName);
        if (entryName != name)
            continue;
        nameTaken = true;
        for (const QString &slotName : QVXFritzBoxPhoneBookEntry::allSlots()) {
            const QString number = QVXFritzBoxPhoneBookEntry::slotText(entry, slotName, QVXPhoneBookPhoneNumberKey);
            if (!number.isEmpty())
                numbersOfName.insert(numbering.normalizeTelephoneNumber(number));
        }
    }
    if (nameTaken) {
        for (const AddressBookPhone &phone : person.phones) {
            // Both sides are normalised, so different spellings of one number can meet. If "Meier"
            // is there with this number, the person is refused; with other numbers the new entry
            // becomes "Meier 1".
            if (numbersOfName.contains(numbering.normalizeTelephoneNumber(phone.value)))
                return refuse(Refusal::AlreadyThere, refusal);
        }
        name = QVXStringAdditions::stringUniqueForArray(name, names);
    }

    QVariantMap entry = phoneBook.newEntry();
    if (phoneBook.usesNewFormat()) {
        const std::pair<QString, QString> labels[] = {
            {QVXPhoneBookLabelWork, QVXABWorkLabel},
            {QVXPhoneBookLabelMobile, QVXABPhoneMobileLabel},
            {QVXPhoneBookLabelHome, QVXABHomeLabel},
        };
        bool any = false;
        for (const auto &[slotName, label] : labels) {
            const QStringList values = ABPersonQVX::valuesForPhoneLabel(person, label);
            if (values.isEmpty())
                continue;
            // One slot holds one number, so further numbers with the same label are dropped.
            putNumber(entry, slotName, numbering.normalizeTelephoneNumber(values.first()));
            any = true;
        }
        if (!any)
            return refuse(Refusal::NoUsableNumber, refusal);
    } else {
        // The check for empty phones at the top guarantees there is a number to pick here.
        const qsizetype primary = ABPersonQVX::primaryPhoneIndex(person);
        putNumber(entry, QVXPhoneBookLabelSingleNumber, numbering.normalizeTelephoneNumber(person.phones.at(primary).value));
    }
    entry.insert(QVXPhoneBookNameKey, name);
    return entry;
}

} // namespace PhoneBookImport
