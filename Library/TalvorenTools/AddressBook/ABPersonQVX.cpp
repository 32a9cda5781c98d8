/*
 * Builds the names shown for a person and looks up the person's phone numbers. Names are made by
 * joining the non-empty parts in a given order; the organisation, an AIM address or a localized
 * "untitled" text can stand in where there are none. Phone numbers are addressed by their place in
 * person.phones, which phoneIdentifier() turns into text and phoneIndexForIdentifier() reads back.
 * Only addPhoneValue() goes to the address book; the rest reads the person handed in.
 */
#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"

#include "Platform/AddressBook/AddressBookLabels.h"

#include "Platform/Localized.h"

namespace {

QString joined(const QStringList &parts)
{
    // Dropping empty parts first keeps double spaces out: "Ann", "", "Lee" gives "Ann Lee".
    QStringList present;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(QLatin1Char(' '));
}

QString untitled()
{
    return Localized::string(QStringLiteral("ABUntitled"));
}

// The card's own full name where it has one, else the parts first name first; empty when neither exists.
QString fullName(const AddressBookPerson &person)
{
    // A formatted name equal to the organisation does not count as a name, else the company forms
    // would read "Company: Company".
    if (!person.formattedName.isEmpty() && person.formattedName != person.organization)
        return person.formattedName;
    return joined({person.firstName, person.middleName, person.lastName, person.suffix, person.title});
}

QString withUntitled(const QString &name)
{
    return name.isEmpty() ? untitled() : name;
}

} // namespace

namespace ABPersonQVX {

bool showAsCompany(const AddressBookPerson &person)
{
    return person.showAsCompany;
}

bool firstNameFirst(const AddressBookPerson &person, bool defaultFirstNameFirst)
{
    switch (person.nameOrdering) {
    case AddressBookPerson::NameOrdering::FirstNameFirst:
        return true;
    case AddressBookPerson::NameOrdering::LastNameFirst:
        return false;
    case AddressBookPerson::NameOrdering::Default:
        break;
    }
    // Reached when the person has no ordering of its own.
    return defaultFirstNameFirst;
}

QString displayName(const AddressBookPerson &person, bool defaultFirstNameFirst)
{
    // The title leads in both orders here, while the fullNameStarting functions place it after the
    // suffix.
    const QString names = firstNameFirst(person, defaultFirstNameFirst)
                              ? joined({person.title, person.firstName, person.middleName, person.lastName, person.suffix})
                              : joined({person.title, person.lastName, person.firstName, person.middleName, person.suffix});
    QString name = names;
    // For "Ann Lee" at "Studio" this gives "Ann Lee (Studio)", or "Studio: Ann Lee" when shown as
    // a company, and just "Studio" without name parts.
    if (!person.organization.isEmpty()) {
        if (names.isEmpty())
            name = person.organization;
        else if (person.showAsCompany)
            name = person.organization + QStringLiteral(": ") + names;
        else
            name = names + QStringLiteral(" (") + person.organization + QLatin1Char(')');
    }
    if (!name.isEmpty())
        return name;
    return person.aimAddress.isEmpty() ? untitled() : person.aimAddress;
}

QString fullNameStartingFirst(const AddressBookPerson &person)
{
    return withUntitled(joined({person.firstName, person.middleName, person.lastName, person.suffix, person.title}));
}

QString fullNameStartingLast(const AddressBookPerson &person)
{
    return withUntitled(joined({person.lastName, person.suffix, person.title, person.firstName, person.middleName}));
}

QString fullNameStartingCompany(const AddressBookPerson &person)
{
    const QString name = fullName(person);
    // Without an organisation the result is empty even if the person has a name; without a name it
    // is the organisation alone.
    if (person.organization.isEmpty() || name.isEmpty())
        return person.organization;
    // arg() with two values fills both places in one pass, so a "%2" inside the organisation stays
    // as it is.
    return QStringLiteral("%1: %2").arg(person.organization, name);
}

QString fullNameStartingCompanyOld(const AddressBookPerson &person)
{
    const QString name = fullName(person);
    if (person.organization.isEmpty() || name.isEmpty())
        return person.organization;
    return QStringLiteral("%1 (%2)").arg(person.organization, name);
}

QString primaryPhoneValue(const AddressBookPerson &person)
{
    // The first marked number wins. There is no fallback to an unmarked one, unlike in
    // primaryPhoneIndex().
    for (const AddressBookPhone &phone : person.phones) {
        if (phone.primary)
            return phone.value;
    }
    return {};
}

QVariantList phoneNumbers(const AddressBookPerson &person)
{
    QVariantList entries;
    entries.reserve(person.phones.size());
    for (const AddressBookPhone &phone : person.phones) {
        const QString localized = AddressBookLabels::localizedLabel(phone.label);
        QVariantMap entry{
            {QVXABPhoneEntryValueKey, phone.value},
            {QVXABPhoneEntryLabelKey, phone.label},
            {QVXABPhoneEntryLocalizedLabelKey, localized},
            {QVXABPhoneEntryDisplayStringKey, QStringLiteral("%1: %2").arg(localized, phone.value)},
        };
        if (phone.primary)
            entry.insert(QVXABPhoneEntryPrimaryValueKey, phone.value);
        entries.append(entry);
    }
    return entries;
}

QStringList valuesForPhoneLabel(const AddressBookPerson &person, const QString &label)
{
    QStringList values;
    if (label.isEmpty())
        return values;
    for (const AddressBookPhone &phone : person.phones) {
        if (phone.label.compare(label, Qt::CaseInsensitive) == 0)
            values.append(phone.value);
    }
    return values;
}

QString valueForPhoneLabel(const AddressBookPerson &person, const QString &label)
{
    const QStringList values = valuesForPhoneLabel(person, label);
    // The first match in the card's order; a null string when no number has the label.
    return values.isEmpty() ? QString() : values.first();
}

// The identifier holds a place, not the number itself, so it can name another number once the
// person's list has changed.
QString phoneIdentifier(qsizetype index)
{
    return QStringLiteral("phone-%1").arg(index);
}

qsizetype phoneIndexForIdentifier(const AddressBookPerson &person, const QString &identifier)
{
    if (!identifier.startsWith(QLatin1String("phone-")))
        return -1;
    bool ok = false;
    const qsizetype index = identifier.mid(6).toLongLong(&ok);
    // The round trip lets only the exact spelling through: "phone-01" parses as 1, but
    // phoneIdentifier(1) is "phone-1", so the result is -1. With two numbers "phone-2" fails the
    // range check.
    return ok && index >= 0 && index < person.phones.size() && phoneIdentifier(index) == identifier ? index : -1;
}

qsizetype primaryPhoneIndex(const AddressBookPerson &person)
{
    for (qsizetype i = 0; i < person.phones.size(); ++i) {
        if (person.phones.at(i).primary)
            return i;
    }
    // With no number marked, the first one stands in.
    return person.phones.isEmpty() ? -1 : 0;
}

VoidResult addPhoneValue(AddressBook &book, const AddressBookPerson &person, const QString &number,
                         const QString &label)
{
    // Only the unique id is taken from the person, which is left untouched here; its phones do not
    // show the new number.
    return book.addPhoneValue(person.uniqueId, number, label);
}

} // namespace ABPersonQVX
