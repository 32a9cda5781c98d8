/*
 * Finds people in an address book snapshot by phone or by name. The phone searches walk the people
 * through one shared template, while the name searches ask the name index of that snapshot, which
 * answers with positions in book->people. The results are copies of the people found.
 */
#include "Library/TalvorenTools/AddressBook/ABAddressBookQVX.h"

#include <algorithm>
#include <set>

namespace {

template <typename Test>
QList<AddressBookPerson> peopleWithPhone(const AddressBookSnapshot &book, const QString &label, Test test)
{
    QList<AddressBookPerson> found;
    // Without this, an empty label would match the numbers that carry no label.
    if (label.isEmpty())
        return found;
    for (const AddressBookPerson &person : book.people) {
        // Label and test must hold for the same number. A person with two matching numbers is
        // still listed once.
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
        // Values are compared as text, without normalizing the number: "555 01" does not find
        // "55501".
        return phone.value.compare(value, Qt::CaseInsensitive) == 0;
    });
}

QList<AddressBookPerson> recordsMatchingPhoneLabel(const AddressBookSnapshot &book, const QString &label)
{
    return peopleWithPhone(book, label, [](const AddressBookPhone &) { return true; });
}

QList<AddressBookPerson> recordsWithNamePrefix(const std::shared_ptr<const AddressBookSnapshot> &book, NamePart part,
                                               const QString &prefix, qsizetype limit)
{
    QList<AddressBookPerson> found;
    const auto index = AddressBookNameIndex::forSnapshot(book);
    // The positions are valid only for the snapshot the index belongs to, so both must come from
    // the same book.
    for (const qsizetype person : index->peopleWithPrefix(part, AddressBookNameIndex::folded(prefix), limit))
        found.append(book->people.at(person));
    return found;
}

QList<AddressBookPerson> recordsWithAnyNamePrefix(const std::shared_ptr<const AddressBookSnapshot> &book,
                                                  const QString &prefix)
{
    if (prefix.isEmpty())
        return book->people;
    const auto index = AddressBookNameIndex::forSnapshot(book);
    const QString folded = AddressBookNameIndex::folded(prefix);
    // The ordered set drops people found under more than one name and sorts by position: 7 and 2
    // by last name, then 2 and 5 by first name, come out as 2, 5, 7.
    std::set<qsizetype> people;
    for (const NamePart part : {NamePart::LastName, NamePart::FirstName, NamePart::Organization}) {
        const QList<qsizetype> found = index->peopleWithPrefix(part, folded);
        people.insert(found.begin(), found.end());
    }
    QList<AddressBookPerson> found;
    found.reserve(qsizetype(people.size()));
    for (const qsizetype person : people)
        found.append(book->people.at(person));
    return found;
}

} // namespace ABAddressBookQVX
