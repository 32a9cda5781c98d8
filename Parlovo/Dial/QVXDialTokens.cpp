/*
 * Turns address book people into dial tokens, and typed text into a person's token or a plain
 * number. A token is a map for a person with one chosen phone, otherwise the text itself. The
 * completions offer texts of the form "name (label)", and representedObjectForEditingString()
 * leads such a text back to person and phone through the same searches. Both directions therefore
 * depend on one way of writing names and labels.
 */
#include "Parlovo/Dial/QVXDialTokens.h"

#include "Library/TalvorenTools/AddressBook/ABAddressBookQVX.h"
#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"
#include "Platform/AddressBook/AddressBookLabels.h"

#include <QCollator>

#include <algorithm>

namespace {

using ABAddressBookQVX::NamePart;

// The name under which a person is found by each search, in the order the searches run.
struct Search
{
    NamePart part;
    QString (*name)(const AddressBookPerson &);
};

// When a typed text fits several people, the earlier search wins.
const Search Searches[] = {
    {NamePart::LastName, &ABPersonQVX::fullNameStartingLast},
    {NamePart::FirstName, &ABPersonQVX::fullNameStartingFirst},
    {NamePart::Organization, &ABPersonQVX::fullNameStartingCompany},
};

QString labelOf(const AddressBookPerson &person, qsizetype index)
{
    return AddressBookLabels::localizedLabel(person.phones.at(index).label);
}

// representedObjectForPerson() looks for this same ending, a space and the label in parentheses,
// so the two have to change together. One arg() call fills both places, so a "%2" within a name
// stays as it is.
QString withLabel(const QString &name, const QString &label)
{
    return QStringLiteral("%1 (%2)").arg(name, label);
}

// The text names the person: exactly `name`, or `name (label)` for one of his numbers.
bool namesPerson(const QString &text, const QString &name, const AddressBookPerson &person)
{
    // The comparison is exact, upper and lower case included.
    if (text == name)
        return true;
    for (qsizetype i = 0; i < person.phones.size(); ++i) {
        if (text == withLabel(name, labelOf(person, i)))
            return true;
    }
    return false;
}

} // namespace

namespace QVXDialTokens {

bool isPersonToken(const QVariant &token)
{
    return token.typeId() == QMetaType::QVariantMap;
}

// A text token is its own number; an invalid one gives an empty string.
QString numberOf(const QVariant &token)
{
    return isPersonToken(token) ? token.toMap().value(QVXTokenPhoneNumberKey).toString() : token.toString();
}

QString displayStringOf(const QVariant &token)
{
    return isPersonToken(token) ? token.toMap().value(QVXTokenDisplayStringKey).toString() : token.toString();
}

std::optional<QVariantMap> representedObjectForPerson(const AddressBookPerson &person, const QString &name,
                                                      const QString &valueIdentifier)
{
    if (person.phones.isEmpty())
        return std::nullopt;
    QString shownName = name;
    // A known identifier decides the phone, and `name` is then kept as given. Otherwise a label at
    // the end of the name decides, and failing that the primary phone.
    qsizetype index = ABPersonQVX::phoneIndexForIdentifier(person, valueIdentifier);
    if (index < 0) {
        index = ABPersonQVX::primaryPhoneIndex(person);
        if (shownName.endsWith(QLatin1Char(')'))) {
            for (qsizetype i = 0; i < person.phones.size(); ++i) {
                if (shownName.endsWith(QStringLiteral(" (%1)").arg(labelOf(person, i)))) {
                    index = i;
                    // The label is added again by withChosenNumber(). Kept here, "Anna Meier
                    // (Home)" would end up as "Anna Meier (Home) (Home)"; cleared, it is replaced
                    // by the person's display name. A name such as "Studio (North)", where no
                    // phone is labelled North, stays whole.
                    shownName.clear();
                    break;
                }
            }
        }
    }
    if (shownName.isEmpty())
        shownName = ABPersonQVX::displayName(person);
    QVariantMap token{
        {QVXTokenRecordUIDKey, person.uniqueId},
        {QVXTokenDisplayedNameKey, shownName},
        {QVXTokenRepresentedClassKey, QVXTokenRepresentedClassPerson},
    };
    return withChosenNumber(token, person, index);
}

QVariantMap withChosenNumber(const QVariantMap &token, const AddressBookPerson &person, qsizetype index)
{
    QVariantMap chosen = token;
    // An index outside the phones returns the token unchanged, with any number chosen before.
    if (index < 0 || index >= person.phones.size())
        return chosen;
    chosen.insert(QVXTokenSelectedValueIndexKey, index);
    chosen.insert(QVXTokenSelectedValueIdentifierKey, ABPersonQVX::phoneIdentifier(index));
    chosen.insert(QVXTokenPhoneNumberKey, person.phones.at(index).value);
    // Built from the displayed name, which has no label added, and not from the old display
    // string: changing from Home to Work gives "Anna Meier (Work)", without piling up labels.
    chosen.insert(QVXTokenDisplayStringKey, withLabel(token.value(QVXTokenDisplayedNameKey).toString(), labelOf(person, index)));
    return chosen;
}

QVariant representedObjectForEditingString(const std::shared_ptr<const AddressBookSnapshot> &book, const QString &text)
{
    // The first word finds everybody who might be meant, and the whole text is compared
    // afterwards. Text that starts with a blank has an empty first word and stays text.
    const QString firstWord = text.section(QLatin1Char(' '), 0, 0);
    if (!book || firstWord.isEmpty())
        return text;
    for (const Search &search : Searches) {
        for (const AddressBookPerson &person : ABAddressBookQVX::recordsWithNamePrefix(book, search.part, firstWord)) {
            // Only the whole name makes a person: "Meier 0301234" is a number to dial.
            if (namesPerson(text, search.name(person), person)) {
                // Somebody without a phone gives no token, so the search goes on to others of that
                // name.
                if (std::optional<QVariantMap> token = representedObjectForPerson(person, text))
                    return *token;
            }
        }
    }
    return text;
}

QStringList phoneLabelsForPerson(const AddressBookPerson &person, const QString &name)
{
    // With a single phone there is nothing to tell apart, so the bare name is enough;
    // namesPerson() accepts it too.
    if (person.phones.size() <= 1)
        return {name};
    QStringList texts;
    const qsizetype primary = ABPersonQVX::primaryPhoneIndex(person);
    texts.append(withLabel(name, labelOf(person, primary)));
    for (qsizetype i = 0; i < person.phones.size(); ++i) {
        if (i != primary)
            texts.append(withLabel(name, labelOf(person, i)));
    }
    return texts;
}

QStringList completionsForSubstring(const std::shared_ptr<const AddressBookSnapshot> &book, const QString &prefix)
{
    if (!book || prefix.trimmed().isEmpty())
        return {};
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Found
    {
        QCollatorSortKey key;
        QStringList texts;
    };
    QList<Found> found;
    // A person found by several searches is listed under each of those names.
    for (const Search &search : Searches) {
        // The searches come sorted by the name they match, so the first ones are what the list shows.
        for (const AddressBookPerson &person : ABAddressBookQVX::recordsWithNamePrefix(book, search.part, prefix, MostCompletions)) {
            if (person.phones.isEmpty())
                continue;
            const QString name = search.name(person);
            found.append({collator.sortKey(name), phoneLabelsForPerson(person, name)});
        }
    }
    // By name; a person's numbers stay together, the primary one first.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.key.compare(b.key) < 0; });
    QStringList completions;
    for (const Found &each : std::as_const(found)) {
        for (const QString &text : each.texts) {
            // The limit counts texts, not people, so it can cut a person's numbers short: with one
            // place left, only the primary one appears.
            if (completions.size() >= MostCompletions)
                return completions;
            completions.append(text);
        }
    }
    return completions;
}

} // namespace QVXDialTokens
