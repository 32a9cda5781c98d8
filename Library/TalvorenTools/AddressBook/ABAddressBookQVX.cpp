#include "Library/TalvorenTools/AddressBook/ABAddressBookQVX.h"

#include <algorithm>

namespace {

template <typename Test>
QList<AddressBookPerson> peopleWithPhone(const AddressBookSnapshot &book, const QString &label, Test test)
{
    QList<AddressBookPerson> found;
    if (label.isEmpty())
        return found;
    for (const AddressBookPerson &person : book.people) {
        const bool matches = std::any_of(person.phones.begin(), person.phones.end(), [&](const AddressBookPhone &phone) {
            return phone.label.compare(label, Qt::CaseInsensitive) == 0 && test(phone);
        });
        if (matches)
            found.append(person);
    }
    return found;
}

} // namespace

namespace ABAddressBookQVX {

QList<AddressBookPerson> recordsMatchingPhoneValue(const AddressBookSnapshot &book, const QString &value,
                                                   const QString &label)
{
    return peopleWithPhone(book, label, [&](const AddressBookPhone &phone) {
        return phone.value.compare(value, Qt::CaseInsensitive) == 0;
    });
}

QList<AddressBookPerson> recordsMatchingPhoneLabel(const AddressBookSnapshot &book, const QString &label)
{
    return peopleWithPhone(book, label, [](const AddressBookPhone &) { return true; });
}

} // namespace ABAddressBookQVX
