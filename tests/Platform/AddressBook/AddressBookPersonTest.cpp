/*
 * Checks how a parsed vCard becomes a person of the address book, and how phone types and label
 * texts become labels. personFrom() takes raw bytes through VCard::parse and
 * AddressBookPerson::fromVCard; the cards come from fixture files or, for special cases, from
 * card(), which wraps a few lines in a complete vCard. Label handling is also tested directly,
 * because the same labels are needed for reading, for free texts and for display.
 */
#include "Platform/AddressBook/AddressBookLabels.h"
#include "Platform/AddressBook/AddressBookPerson.h"
#include "Platform/Localized.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A missing fixture is recorded as a failure with its name, and the test goes on with empty data.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(PARLOVO_VCARD_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

AddressBookPerson personFrom(const QByteArray &data, QStringList *notes = nullptr)
{
    const Result<VCardDocument> document = VCard::parse(data);
    EXPECT_TRUE(document.ok()) << (document.ok() ? "" : document.error().localizedDescription().toStdString());
    // A failed parse has no document to read, so the test continues with an empty person and fails
    // on its fields instead of crashing.
    return document.ok() ? AddressBookPerson::fromVCard(*document, notes) : AddressBookPerson();
}

QByteArray card(const char *version, const QByteArray &body)
{
    // The body has to end with its own line break, otherwise END:VCARD would become part of its
    // last line.
    return QByteArray("BEGIN:VCARD\r\nVERSION:") + version + "\r\n" + body + "END:VCARD\r\n";
}

} // namespace

TEST(AddressBookPerson, ReadsAVersion3CardWithSeveralNumbersLabelsAndAPhoto)
{
    const AddressBookPerson anna = personFrom(fixture("anna-muster.vcf"));
    EXPECT_EQ(anna.uniqueId, QStringLiteral("6c1c0d4e-anna-muster"));
    EXPECT_EQ(anna.lastName, QStringLiteral("Muster"));
    EXPECT_EQ(anna.firstName, QStringLiteral("Anna"));
    EXPECT_EQ(anna.middleName, QStringLiteral("Maria"));
    EXPECT_EQ(anna.title, QStringLiteral("Dr."));
    EXPECT_EQ(anna.organization, QStringLiteral("Acme GmbH"));
    EXPECT_FALSE(anna.showAsCompany);
    EXPECT_EQ(anna.nameOrdering, AddressBookPerson::NameOrdering::LastNameFirst); // FN is written last name first
    EXPECT_EQ(anna.aimAddress, QStringLiteral("annamuster"));
    // Comparing the whole list checks order, spelling, label and the preferred mark together.
    // Numbers keep the blanks, brackets and hyphens they were written with, and a label of the
    // user's own, such as "Ferienhaus", stays as it is.
    EXPECT_EQ(anna.phones, (QList<AddressBookPhone>{
                               {QStringLiteral("030 1234567"), QVXABWorkLabel, true},
                               {QStringLiteral("+49 (0)170 1234567"), QVXABPhoneMobileLabel, false},
                               {QStringLiteral("+49-30-7654321"), QVXABHomeLabel, false},
                               {QStringLiteral("0221 98765"), QStringLiteral("Ferienhaus"), false},
                               {QStringLiteral("0800 2255269"), QVXABOtherLabel, false},
                               {QStringLiteral("030 1234568"), QVXABPhoneWorkFAXLabel, false},
                           }));
    // The photo has been decoded: its bytes equal those of the image file.
    EXPECT_EQ(anna.imageData, fixture("photo.png"));
}

TEST(AddressBookPerson, ReadsAVersion4CompanyWithTelUrisAndADataUriPhoto)
{
    const AddressBookPerson acme = personFrom(fixture("acme.vcf"));
    EXPECT_EQ(acme.uniqueId, QStringLiteral("urn:uuid:0f2a4e9e-acme"));
    EXPECT_TRUE(acme.showAsCompany);
    EXPECT_EQ(acme.organization, QStringLiteral("Acme GmbH"));
    EXPECT_TRUE(acme.firstName.isEmpty()); // FN is the organisation's name, not a person's
    // Numbers from tel URIs are stored without the scheme, with their hyphens kept.
    EXPECT_EQ(acme.phones, (QList<AddressBookPhone>{
                               {QStringLiteral("+49-30-1234500"), QVXABWorkLabel, false},
                               {QStringLiteral("+49-30-1234599"), QVXABPhoneMainLabel, true}, // PREF=1 wins
                               {QStringLiteral("+49-30-1234501"), QVXABPhoneOtherFAXLabel, false},
                           }));
    EXPECT_EQ(acme.imageData, fixture("photo.png"));
}

TEST(AddressBookPerson, FormattedNameStandsInForMissingNameParts)
{
    const AddressBookPerson bert = personFrom(fixture("bert.vcf"));
    // The formatted name goes into the first name as a whole; it is not split at the blank.
    EXPECT_EQ(bert.firstName, QStringLiteral("Bert Beispiel"));
    EXPECT_TRUE(bert.uniqueId.isEmpty()); // the address book names it after its file
    ASSERT_EQ(bert.phones.size(), 1);
    EXPECT_EQ(bert.phones.first().label, QVXABPhoneMobileLabel);
}

TEST(AddressBookPerson, DropsABrokenPhotoButKeepsThePerson)
{
    // The first photo is not valid base64 and the second is just a reference to a web address.
    // Neither gives image data, and together they leave a single note. The number between them
    // shows that reading goes on after the broken photo.
    QStringList notes;
    const AddressBookPerson person = personFrom(
        card("3.0", "N:Muster;Anna;;;\r\nPHOTO;ENCODING=b;TYPE=JPEG:not*base64!\r\nTEL:1\r\n"
                    "PHOTO;VALUE=uri:https://example.invalid/p.jpg\r\n"),
        &notes);
    EXPECT_EQ(person.lastName, QStringLiteral("Muster"));
    EXPECT_TRUE(person.imageData.isEmpty());
    EXPECT_EQ(notes.size(), 1);
    EXPECT_EQ(person.phones.size(), 1);
}

TEST(AddressBookPerson, LabelsFollowTypesAndAppleLabelTexts)
{
    // localizedLabel() below answers in the current language, so it is fixed before the English
    // texts are compared.
    Localized::setLanguage(QStringLiteral("en"));
    // Types are matched in upper and lower case. A mobile type wins over WORK, and FAX combines
    // with HOME to a label of its own while it gives the other fax alone. VOICE says nothing about
    // the place, so by itself it ends up as the other label, just like no type.
    const struct {
        QStringList types;
        QString label;
    } cases[] = {
        {{QStringLiteral("HOME"), QStringLiteral("VOICE")}, QVXABHomeLabel},
        {{QStringLiteral("work")}, QVXABWorkLabel},
        {{QStringLiteral("CELL"), QStringLiteral("WORK")}, QVXABPhoneMobileLabel},
        {{QStringLiteral("IPHONE")}, QVXABPhoneMobileLabel},
        {{QStringLiteral("HOME"), QStringLiteral("FAX")}, QVXABPhoneHomeFAXLabel},
        {{QStringLiteral("fax")}, QVXABPhoneOtherFAXLabel},
        {{QStringLiteral("PAGER")}, QVXABPhonePagerLabel},
        {{QStringLiteral("MAIN")}, QVXABPhoneMainLabel},
        {{QStringLiteral("voice")}, QVXABOtherLabel},
        {{}, QVXABOtherLabel},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AddressBookLabels::labelForTypes(c.types), c.label) << c.types.join(QLatin1Char(',')).toStdString();
    // Apple wraps its built-in labels in _$!< and >!$_. A known one becomes the matching constant,
    // an unknown one loses its wrapping, and a text without wrapping is kept unchanged.
    EXPECT_EQ(AddressBookLabels::labelFromText(QStringLiteral("_$!<Mobile>!$_")), QVXABPhoneMobileLabel);
    EXPECT_EQ(AddressBookLabels::labelFromText(QStringLiteral("_$!<Boat>!$_")), QStringLiteral("Boat"));
    EXPECT_EQ(AddressBookLabels::labelFromText(QStringLiteral("Ferienhaus")), QStringLiteral("Ferienhaus"));
    EXPECT_EQ(AddressBookLabels::localizedLabel(QVXABPhoneWorkFAXLabel), QStringLiteral("work fax"));
    // A label of the user's own has no translation and is shown as it is.
    EXPECT_EQ(AddressBookLabels::localizedLabel(QStringLiteral("Ferienhaus")), QStringLiteral("Ferienhaus"));
}
