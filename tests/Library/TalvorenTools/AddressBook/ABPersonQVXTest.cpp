/*
 * Checks the texts that ABPersonQVX builds from an AddressBookPerson: display names, full names in
 * several orders, and phone entries with localized labels. Each test fills a person, from the
 * Muster helper or from an empty record, and compares whole strings, so separators and the place
 * of each part count too. Placeholders and label texts depend on the language held by Localized,
 * so every test sets it before its first call.
 */
#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"

#include "Platform/AddressBook/AddressBookLabels.h"
#include "Platform/Localized.h"

#include <gtest/gtest.h>

namespace {

// Returned by value, so a test can alter its copy without touching the others. The ordering is set
// to last name first, so a test that wants the Default rule has to say so.
AddressBookPerson annaMariaMuster()
{
    AddressBookPerson person;
    person.firstName = QStringLiteral("Anna");
    person.middleName = QStringLiteral("Maria");
    person.lastName = QStringLiteral("Muster");
    person.organization = QStringLiteral("Acme");
    person.nameOrdering = AddressBookPerson::NameOrdering::LastNameFirst;
    return person;
}

} // namespace

TEST(ABPersonQVX, DisplayNameFollowsOrderingAndCompany)
{
    Localized::setLanguage(QStringLiteral("en"));
    AddressBookPerson anna = annaMariaMuster();
    EXPECT_EQ(ABPersonQVX::displayName(anna), QStringLiteral("Muster Anna Maria (Acme)"));
    // The flag moves the organization from a trailing "(Acme)" to a leading "Acme:"; the person's
    // own part stays "Muster Anna Maria".
    anna.showAsCompany = true;
    EXPECT_EQ(ABPersonQVX::displayName(anna), QStringLiteral("Acme: Muster Anna Maria"));

    AddressBookPerson doctor = annaMariaMuster();
    doctor.nameOrdering = AddressBookPerson::NameOrdering::Default;
    doctor.title = QStringLiteral("Dr.");
    doctor.suffix = QStringLiteral("jun.");
    doctor.organization.clear();
    EXPECT_EQ(ABPersonQVX::displayName(doctor), QStringLiteral("Dr. Anna Maria Muster jun."));
    // With Default ordering the second argument decides: false puts the last name first, while
    // leaving it out gives first name first. Title and suffix keep the outer places either way.
    EXPECT_EQ(ABPersonQVX::displayName(doctor, false), QStringLiteral("Dr. Muster Anna Maria jun."));

    AddressBookPerson company;
    company.organization = QStringLiteral("Acme");
    EXPECT_EQ(ABPersonQVX::displayName(company), QStringLiteral("Acme"));

    AddressBookPerson chat;
    // With no name and no organization the chat address serves as the name; the empty person below
    // has not even that and gets the localized placeholder.
    chat.aimAddress = QStringLiteral("annamuster");
    EXPECT_EQ(ABPersonQVX::displayName(chat), QStringLiteral("annamuster"));
    EXPECT_EQ(ABPersonQVX::displayName(AddressBookPerson()), QStringLiteral("untitled"));
}

TEST(ABPersonQVX, FullNamesInEachOrder)
{
    Localized::setLanguage(QStringLiteral("en"));
    AddressBookPerson anna = annaMariaMuster();
    anna.title = QStringLiteral("Dr.");
    // Unlike displayName, which leads with the title, these put "Dr." right after the last name:
    // at the end here, in the middle when the last name starts.
    EXPECT_EQ(ABPersonQVX::fullNameStartingFirst(anna), QStringLiteral("Anna Maria Muster Dr."));
    EXPECT_EQ(ABPersonQVX::fullNameStartingLast(anna), QStringLiteral("Muster Dr. Anna Maria"));
    EXPECT_EQ(ABPersonQVX::fullNameStartingCompany(anna), QStringLiteral("Acme: Anna Maria Muster Dr."));
    EXPECT_EQ(ABPersonQVX::fullNameStartingCompanyOld(anna), QStringLiteral("Acme (Anna Maria Muster Dr.)"));
    // A formatted name replaces the composed one as a whole, so "Dr." disappears although the
    // title is still set.
    anna.formattedName = QStringLiteral("Muster Anna Maria");
    EXPECT_EQ(ABPersonQVX::fullNameStartingCompany(anna), QStringLiteral("Acme: Muster Anna Maria"));

    AddressBookPerson company;
    company.organization = QStringLiteral("Acme");
    // When the formatted name equals the organization it is written once, not as "Acme: Acme".
    company.formattedName = QStringLiteral("Acme");
    EXPECT_EQ(ABPersonQVX::fullNameStartingCompany(company), QStringLiteral("Acme"));
    EXPECT_EQ(ABPersonQVX::fullNameStartingFirst(AddressBookPerson()), QStringLiteral("untitled"));
    EXPECT_TRUE(ABPersonQVX::fullNameStartingCompany(AddressBookPerson()).isEmpty());
}

TEST(ABPersonQVX, PhoneNumbersWithLabels)
{
    Localized::setLanguage(QStringLiteral("en"));
    AddressBookPerson person;
    // Each entry holds number, label and primary flag. The third label is plain text instead of
    // the constant, for the label search below.
    person.phones = {{QStringLiteral("030 1"), QVXABWorkLabel, false},
                     {QStringLiteral("0170 2"), QVXABPhoneMobileLabel, true},
                     {QStringLiteral("030 3"), QStringLiteral("Work"), false}};
    const QVariantList entries = ABPersonQVX::phoneNumbers(person);
    ASSERT_EQ(entries.size(), 3);
    // The whole map is compared, so an entry that is not primary must not carry the primary value
    // key.
    EXPECT_EQ(entries.at(0).toMap(), (QVariantMap{{QVXABPhoneEntryValueKey, QStringLiteral("030 1")},
                                                  {QVXABPhoneEntryLabelKey, QVXABWorkLabel},
                                                  {QVXABPhoneEntryLocalizedLabelKey, QStringLiteral("work")},
                                                  {QVXABPhoneEntryDisplayStringKey, QStringLiteral("work: 030 1")}}));
    EXPECT_EQ(entries.at(1).toMap().value(QVXABPhoneEntryPrimaryValueKey), QStringLiteral("0170 2"));
    EXPECT_EQ(ABPersonQVX::primaryPhoneValue(person), QStringLiteral("0170 2"));

    // The search ignores case and finds both the constant and the plain "Work", in the order of
    // the phone list.
    EXPECT_EQ(ABPersonQVX::valuesForPhoneLabel(person, QStringLiteral("WORK")),
              (QStringList{QStringLiteral("030 1"), QStringLiteral("030 3")}));
    EXPECT_EQ(ABPersonQVX::valueForPhoneLabel(person, QVXABPhoneMobileLabel), QStringLiteral("0170 2"));
    EXPECT_TRUE(ABPersonQVX::valueForPhoneLabel(person, QVXABHomeLabel).isNull());
    // An empty label matches nothing; it does not stand for all labels.
    EXPECT_TRUE(ABPersonQVX::valuesForPhoneLabel(person, QString()).isEmpty());
}

TEST(ABPersonQVX, TextsFollowTheLanguage)
{
    Localized::setLanguage(QStringLiteral("de"));
    EXPECT_EQ(ABPersonQVX::displayName(AddressBookPerson()), QStringLiteral("ohne Namen"));
    AddressBookPerson person;
    person.phones = {{QStringLiteral("0170 2"), QVXABPhoneMobileLabel, false}};
    // value(0) gives an invalid QVariant for an empty list, so a missing entry fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(ABPersonQVX::phoneNumbers(person).value(0).toMap().value(QVXABPhoneEntryDisplayStringKey),
              QStringLiteral("mobil: 0170 2"));
    // Replaces "de", so that tests running later in the same process do not inherit German.
    Localized::setLanguage({});
}
