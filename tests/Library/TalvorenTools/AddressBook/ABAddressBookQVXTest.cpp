/*
 * Looks people up in an address book by phone label, name prefix and phone number, and compares
 * the ids found. The book is loaded from four vCard files copied into a temporary folder, so tests
 * can add to it freely. Label and name searches work on a snapshot of the book, while the phone
 * index takes the book itself along with numbering rules for Germany and area code 30. Those rules
 * bring differently written numbers to one form before they are compared. Several tests change the
 * book or the rules in between, to show that later searches don't answer from an old state.
 */
#include "Library/TalvorenTools/AddressBook/ABAddressBookQVX.h"
#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"
#include "Library/TalvorenTools/AddressBook/ABPersonTelephoneNumbering.h"
#include "Library/TalvorenTools/AddressBook/AddressBookPhoneIndex.h"

#include "Platform/AddressBook/AddressBookLabels.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Keeps order and duplicates, so comparing these lists also checks the order of the results and
// that nobody is listed twice.
QStringList idsOf(const QList<AddressBookPerson> &people)
{
    QStringList ids;
    for (const AddressBookPerson &person : people)
        ids.append(person.uniqueId);
    return ids;
}

// Each test gets its own copy of the cards and its own book, so a number added in one test is gone
// in the next.
class ABAddressBookQVXTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name : {"anna-muster.vcf", "acme.vcf", "bert.vcf", "meier.vcf"}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(PARLOVO_VCARD_FIXTURES "/") + QLatin1String(name),
                                    folder.filePath(QLatin1String(name))));
        }
        // The book is created after the copying, so the four cards are in the folder when it is
        // given the path.
        book = std::make_unique<AddressBook>(folder.path());
    }

    // Declared before the book so that the folder is removed after the book has been destroyed.
    QTemporaryDir folder;
    std::unique_ptr<AddressBook> book;
    // The area code 30 is what completes numbers written without one. One test changes it on this
    // object.
    std::shared_ptr<QVXTelephoneNumbering> berlin =
        QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), QStringLiteral("30"));
};

} // namespace

TEST_F(ABAddressBookQVXTest, RecordsMatchingLabelsAndValues)
{
    const AddressBookSnapshot &snapshot = *book->snapshot();
    // Everyone with a number under the label, whatever the number.
    EXPECT_EQ(idsOf(ABAddressBookQVX::recordsMatchingPhoneLabel(snapshot, QStringLiteral("MOBILE"))),
              (QStringList{QStringLiteral("6c1c0d4e-anna-muster"), QStringLiteral("bert"), QStringLiteral("meier-company")}));
    EXPECT_EQ(idsOf(ABAddressBookQVX::recordsMatchingPhoneLabel(snapshot, QVXABWorkLabel)),
              (QStringList{QStringLiteral("urn:uuid:0f2a4e9e-acme"), QStringLiteral("6c1c0d4e-anna-muster"),
                           QStringLiteral("meier-company")}));
    // An empty label finds nobody; it does not stand for any label.
    EXPECT_TRUE(ABAddressBookQVX::recordsMatchingPhoneLabel(snapshot, QString()).isEmpty());

    // Number and label must belong to the same entry. Anna has this number under "ferienhaus" and
    // other numbers under the work label, so asking for it with the work label finds nothing, and
    // neither does an empty label.
    EXPECT_EQ(idsOf(ABAddressBookQVX::recordsMatchingPhoneValue(snapshot, QStringLiteral("0221 98765"),
                                                                QStringLiteral("ferienhaus"))),
              QStringList{QStringLiteral("6c1c0d4e-anna-muster")});
    EXPECT_TRUE(ABAddressBookQVX::recordsMatchingPhoneValue(snapshot, QStringLiteral("0221 98765"), QVXABWorkLabel)
                    .isEmpty());
    EXPECT_TRUE(ABAddressBookQVX::recordsMatchingPhoneValue(snapshot, QStringLiteral("0221 98765"), QString())
                    .isEmpty());
}

// Searches one part of the name at a time. "mus" and "MÜS" find the same person, as case and
// accents are dropped on both sides. "Meier" finds nobody as a last name because that card carries
// it as an organization, and "Musterfrau" fails because the prefix is longer than the name. Anna
// turns up under "acme" through her organization.
TEST_F(ABAddressBookQVXTest, NamePrefixesIgnoreCaseAndAccents)
{
    const auto snapshot = book->snapshot();
    using ABAddressBookQVX::NamePart;
    const struct {
        NamePart part;
        const char *prefix;
        QStringList people;
    } cases[] = {
        {NamePart::LastName, "mus", {QStringLiteral("6c1c0d4e-anna-muster")}},
        {NamePart::LastName, "MÜS", {QStringLiteral("6c1c0d4e-anna-muster")}},
        {NamePart::FirstName, "ann", {QStringLiteral("6c1c0d4e-anna-muster")}},
        {NamePart::FirstName, "Bert B", {QStringLiteral("bert")}},
        {NamePart::Organization, "acme", {QStringLiteral("urn:uuid:0f2a4e9e-acme"), QStringLiteral("6c1c0d4e-anna-muster")}},
        {NamePart::Organization, "Méi", {QStringLiteral("meier-company")}},
        {NamePart::LastName, "Meier", {}},
        {NamePart::LastName, "Musterfrau", {}},
    };
    for (const auto &c : cases) {
        // The prefixes hold umlauts and accents as UTF-8; reading them as Latin-1 would turn each
        // into two wrong characters.
        EXPECT_EQ(idsOf(ABAddressBookQVX::recordsWithNamePrefix(snapshot, c.part, QString::fromUtf8(c.prefix))), c.people)
            << c.prefix;
    }
    // The last argument caps the number of results: "acme" alone has two matches, and here one
    // comes back.
    EXPECT_EQ(ABAddressBookQVX::recordsWithNamePrefix(snapshot, NamePart::Organization, QStringLiteral("a"), 1).size(), 1);

    EXPECT_EQ(idsOf(ABAddressBookQVX::recordsWithAnyNamePrefix(snapshot, QStringLiteral("a"))),
              idsOf(ABAddressBookQVX::recordsWithAnyNamePrefix(snapshot, QStringLiteral("A"))));
    // Anna matches by her first name and again by her organization, but may be listed only once.
    EXPECT_EQ(ABAddressBookQVX::recordsWithAnyNamePrefix(snapshot, QStringLiteral("a")).size(), 2) << "Anna and Acme once each";
    // An empty prefix matches everyone, unlike the empty label above, which matches nobody.
    EXPECT_EQ(ABAddressBookQVX::recordsWithAnyNamePrefix(snapshot, QString()).size(), snapshot->people.size());
}

// Searches once before the change, so that anything kept from the first search would show up as a
// wrong answer in the second.
TEST_F(ABAddressBookQVXTest, NamePrefixSearchFollowsTheBooksChanges)
{
    EXPECT_TRUE(ABAddressBookQVX::recordsWithNamePrefix(book->snapshot(), ABAddressBookQVX::NamePart::LastName,
                                                        QStringLiteral("Zett")).isEmpty());
    QFile card(folder.filePath(QStringLiteral("zora.vcf")));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zettel;Zora;;;\r\nFN:Zora Zettel\r\nTEL:0301\r\nEND:VCARD\r\n");
    // Closing writes out the buffered card, which has to be complete in the file before the book
    // reads the folder again.
    card.close();
    book->reload();
    // The card has no UID, so the expected id is its file name without the ending.
    EXPECT_EQ(idsOf(ABAddressBookQVX::recordsWithNamePrefix(book->snapshot(), ABAddressBookQVX::NamePart::LastName,
                                                            QStringLiteral("Zett"))),
              QStringList{QStringLiteral("zora")});
}

// An identifier holds the place of a number, counted from 0. Place 2 is valid for this person and
// "phone-3" is past the end. Only the exact form is read back: a sign, a leading zero, a missing
// "phone-" or an empty text gives -1.
TEST_F(ABAddressBookQVXTest, PhoneIdentifiersNameAPlaceAmongThePersonsNumbers)
{
    const AddressBookPerson meier = *book->personWithUniqueId(QStringLiteral("meier-company"));
    EXPECT_EQ(ABPersonQVX::primaryPhoneIndex(meier), 1);
    EXPECT_EQ(ABPersonQVX::phoneIndexForIdentifier(meier, ABPersonQVX::phoneIdentifier(2)), 2);
    for (const char *bad : {"phone-3", "phone--1", "phone-01", "2", ""})
        EXPECT_EQ(ABPersonQVX::phoneIndexForIdentifier(meier, QString::fromLatin1(bad)), -1) << bad;
}

// The number asked for and the stored ones are normalised before they are compared. "7654321" has
// no area code and is completed with 30, and the slash in "0170/1234567" makes no difference. An
// unknown or empty number gives a null string, not merely an empty label.
TEST_F(ABAddressBookQVXTest, LabelForANumberComparesNormalisedForms)
{
    const AddressBookPerson anna = *book->personWithUniqueId(QStringLiteral("6c1c0d4e-anna-muster"));
    EXPECT_EQ(ABPersonTelephoneNumbering::phoneLabelForNumber(anna, QStringLiteral("+49301234567"), *berlin),
              QVXABWorkLabel);
    EXPECT_EQ(ABPersonTelephoneNumbering::phoneLabelForNumber(anna, QStringLiteral("0170/1234567"), *berlin),
              QVXABPhoneMobileLabel);
    EXPECT_EQ(ABPersonTelephoneNumbering::phoneLabelForNumber(anna, QStringLiteral("7654321"), *berlin),
              QVXABHomeLabel);
    EXPECT_TRUE(ABPersonTelephoneNumbering::phoneLabelForNumber(anna, QStringLiteral("0301111111"), *berlin).isNull());
    EXPECT_TRUE(ABPersonTelephoneNumbering::phoneLabelForNumber(anna, QString(), *berlin).isNull());
}

// The first five spellings mean one number: "1234567" gains the area code 30 and then the country
// code 49, which gives +49301234567, and the "(0)" is dropped. Two different numbers lead to acme,
// while 0301234569, one digit away from Anna's, finds nobody, so near misses don't count.
TEST_F(ABAddressBookQVXTest, FindsPeopleByDifferentlyWrittenNumbers)
{
    const QStringList anna{QStringLiteral("6c1c0d4e-anna-muster")};
    const QStringList acme{QStringLiteral("urn:uuid:0f2a4e9e-acme")};
    const struct {
        const char *number;
        QStringList people;
    } cases[] = {
        {"+49301234567", anna},
        {"0301234567", anna},
        {"1234567", anna},
        {"+49 (0)30 123 45 67", anna},
        {"0049 30 1234567", anna},
        {"01701234567", anna},
        {"+49 170 1234567", anna},
        {"0800-CALLBOX", anna},
        {"030 1234599", acme},
        {"+49 30 1234501", acme},
        {"0171 5550001", {QStringLiteral("bert")}},
        {"0301234569", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(idsOf(AddressBookPhoneIndex::peopleMatchingPhoneNumber(*book, QString::fromLatin1(c.number), *berlin)),
                  c.people)
            << c.number;
    }
}

TEST_F(ABAddressBookQVXTest, IndexFollowsTheBookAndTheRules)
{
    // This search comes first so that the index has already been used with Berlin's rules when the
    // rules change.
    EXPECT_EQ(AddressBookPhoneIndex::peopleMatchingPhoneNumber(*book, QStringLiteral("1234567"), *berlin).size(), 1);
    // Another own area: the local number means someone else.
    const auto munich = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"),
                                                                                         QStringLiteral("89"));
    // In area 89 the same seven digits mean 089 1234567, which nobody here has.
    EXPECT_TRUE(AddressBookPhoneIndex::peopleMatchingPhoneNumber(*book, QStringLiteral("1234567"), *munich).isEmpty());
    // Changes the rules inside an object the index has already worked with. The result has to
    // follow the new area code, although the object is the same.
    berlin->setTelephoneAreaCode(QStringLiteral("89"));
    EXPECT_TRUE(AddressBookPhoneIndex::peopleMatchingPhoneNumber(*book, QStringLiteral("1234567"), *berlin).isEmpty());
    berlin->setTelephoneAreaCode(QStringLiteral("30"));

    // The added number is found without a reload. It is stored with its area code and asked for
    // without, so the code set back to 30 above is needed here.
    ASSERT_TRUE(book->addPhoneValue(QStringLiteral("bert"), QStringLiteral("030 7777777"), QVXABHomeLabel).ok());
    EXPECT_EQ(idsOf(AddressBookPhoneIndex::peopleMatchingPhoneNumber(*book, QStringLiteral("7777777"), *berlin)),
              QStringList{QStringLiteral("bert")});
}
