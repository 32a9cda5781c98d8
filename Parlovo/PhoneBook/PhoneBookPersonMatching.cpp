/*
 * Links an entry to address-book people in two ways: through the reverse-lookup results stored in
 * its slots, and through a search for its name in a snapshot of the address book. The same kind of
 * prefix search, by last name, first name and organisation, also supplies the names offered while
 * typing. Either function works without a snapshot: matching then rests on the lookup results, and
 * completion gives nothing.
 */
#include "Parlovo/PhoneBook/PhoneBookPersonMatching.h"

#include "Library/TalvorenTools/AddressBook/ABAddressBookQVX.h"
#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"

#include <QCollator>
#include <QSet>

#include <algorithm>
#include <functional>

namespace PhoneBookPersonMatching {

namespace {

using NamePart = ABAddressBookQVX::NamePart;

bool holds(const QList<AddressBookPerson> &people, const AddressBookPerson &person)
{
    // People are compared by their identifier, so two namesakes stay distinct and two copies of
    // one record count as the same.
    return std::any_of(people.cbegin(), people.cend(),
                       [&](const AddressBookPerson &each) { return each.uniqueId == person.uniqueId; });
}

// The people the reverse lookup found for the number of one slot.
QList<AddressBookPerson> lookupMatches(const QVariantMap &entry, const QString &slotName)
{
    // A slot without a lookup result gives an empty map here, and so no matches.
    const QVariantMap lookup = QVXFritzBoxPhoneBookEntry::slot(entry, slotName).value(QVXPhoneBookABLookupKey).toMap();
    QList<AddressBookPerson> people;
    for (const QVariant &match : lookup.value(QVXPhoneNumberLookupAddressBookMatchesArrayKey).toList()) {
        if (match.canConvert<AddressBookPerson>())
            people.append(match.value<AddressBookPerson>());
    }
    return people;
}

struct NameSearch
{
    NamePart part;
    std::function<QString(const AddressBookPerson &)> fullName;
};

} // namespace

QList<AddressBookPerson> matchingPersons(const QVariantMap &entry, const std::shared_ptr<const AddressBookSnapshot> &book)
{
    QList<AddressBookPerson> candidates;
    for (const QString &slotName : QVXFritzBoxPhoneBookEntry::allSlots()) {
        const QList<AddressBookPerson> matches = lookupMatches(entry, slotName);
        // A slot without matches is passed over, so a number unknown to the address book does not
        // rule out people found by another.
        if (matches.isEmpty())
            continue;
        if (candidates.isEmpty()) {
            candidates = matches;
            continue;
        }
        // Keeps those found for this number too. If one number finds Anna and Bernd and the next
        // finds Bernd and Clara, Bernd remains.
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](const AddressBookPerson &person) { return !holds(matches, person); }),
                         candidates.end());
    }
    if (!book)
        return candidates;

    const QString name = entry.value(QVXPhoneBookNameKey).toString();
    QString word = name.section(u' ', 0, 0);
    // For "Acme: Anna Muster" the first word is "Acme:", while the organisation searched for is
    // "Acme".
    if (word.endsWith(u':'))
        word.chop(1);
    if (word.isEmpty())
        return candidates;
    // Tried in this order until one finds somebody, so a person matching as last name first keeps
    // the later forms from being tried.
    const NameSearch searches[] = {
        {NamePart::LastName, ABPersonQVX::fullNameStartingLast},
        {NamePart::FirstName, ABPersonQVX::fullNameStartingFirst},
        {NamePart::Organization, ABPersonQVX::fullNameStartingCompany},
        {NamePart::Organization, ABPersonQVX::fullNameStartingCompanyOld},
    };
    QList<AddressBookPerson> named;
    for (const NameSearch &search : searches) {
        named.clear();
        for (const AddressBookPerson &person : ABAddressBookQVX::recordsWithNamePrefix(book, search.part, word)) {
            // The prefix merely narrows the search; the whole name must match exactly, case
            // included.
            if (search.fullName(person) == name)
                named.append(person);
        }
        if (!named.isEmpty())
            break;
    }
    // Several people with the same full name are ambiguous, so none of them is added; one already
    // found by number is not added twice.
    if (named.size() == 1 && !holds(candidates, named.first()))
        candidates.append(named.first());
    return candidates;
}

QStringList completions(const QString &text, const std::shared_ptr<const AddressBookSnapshot> &book)
{
    if (!book || text.isEmpty())
        return {};
    const NameSearch searches[] = {
        {NamePart::LastName, ABPersonQVX::fullNameStartingLast},
        {NamePart::FirstName, ABPersonQVX::fullNameStartingFirst},
        {NamePart::Organization, ABPersonQVX::fullNameStartingCompany},
    };
    QStringList names;
    QSet<QString> seen;
    for (const NameSearch &search : searches) {
        // The limit applies to the records fetched, before those without a number are dropped, so
        // fewer than 200 names may come from one search.
        for (const AddressBookPerson &person :
             ABAddressBookQVX::recordsWithNamePrefix(book, search.part, text, MaximumCompletionsPerName)) {
            if (person.phones.isEmpty())
                continue;
            const QString fullName = search.fullName(person).trimmed();
            // The same name can come from two people or two searches and is offered once.
            if (!fullName.isEmpty() && !seen.contains(fullName)) {
                seen.insert(fullName);
                names.append(fullName);
            }
        }
    }
    // Sorts by the locale's rules and not by character codes, which would put "Ärzte" behind
    // "Zahnarzt".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return names;
}

} // namespace PhoneBookPersonMatching
