/*
 * Checks how names from the address book become dial tokens and back, without any window. Typed
 * text is matched against a snapshot of the book in two ways: a beginning yields a list of
 * completions, and a finished text yields either a person token or the text itself. Tokens are
 * maps that carry the shown name, the number and the position of that number on the card. The
 * cards come from copied fixtures, so expected names, labels and counts depend on those files.
 */
#include "Parlovo/Dial/QVXDialTokens.h"

#include "Platform/Localized.h"
#include "tests/support/VCardFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class QVXDialTokensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Localized::setLanguage(QStringLiteral("en"));
        ASSERT_TRUE(VCardFixtures::copyInto(folder.path()));
        // The book is built from the folder, so the cards have to be copied first.
        book = std::make_unique<AddressBook>(folder.path());
    }
    void TearDown() override { Localized::setLanguage(QString()); }

    // The result is dereferenced unchecked, so the id must be one of the fixture cards.
    AddressBookPerson person(const char *id) const { return *book->personWithUniqueId(QString::fromLatin1(id)); }

    // Declared before the book, so it is destroyed after it and the folder outlasts its reader.
    QTemporaryDir folder;
    std::unique_ptr<AddressBook> book;
};

TEST_F(QVXDialTokensTest, CompletionsNameEachNumberWithThePrimaryFirst)
{
    const auto snapshot = book->snapshot();
    // The primary number leads and the others keep the card's order: mobile is entry 1 on the card
    // but comes before work, entry 0.
    EXPECT_EQ(QVXDialTokens::completionsForSubstring(snapshot, QStringLiteral("Mei")),
              (QStringList{QStringLiteral("Meier (mobile)"), QStringLiteral("Meier (work)"), QStringLiteral("Meier (home)")}));
    // One number: the bare name.
    EXPECT_EQ(QVXDialTokens::completionsForSubstring(snapshot, QStringLiteral("ber")), QStringList{QStringLiteral("Bert Beispiel")});
    // Case and accents do not count; each search offers the name that begins so.
    const QStringList muster = QVXDialTokens::completionsForSubstring(snapshot, QStringLiteral("MÜS"));
    ASSERT_EQ(muster.size(), 6);
    EXPECT_EQ(muster.first(), QStringLiteral("Muster Dr. Anna Maria (work)"));
    const QStringList acme = QVXDialTokens::completionsForSubstring(snapshot, QStringLiteral("acme"));
    // The company's own three numbers come first, then the six of a person who works there. Those
    // carry the company name in front, so entry 3 is the first of them.
    ASSERT_EQ(acme.size(), 3 + 6);
    EXPECT_EQ(acme.first(), QStringLiteral("Acme GmbH (main)"));
    EXPECT_EQ(acme.at(3), QStringLiteral("Acme GmbH: Muster Anna Maria (work)"));
    // A blank or digits alone offer nothing.
    EXPECT_TRUE(QVXDialTokens::completionsForSubstring(snapshot, QStringLiteral(" ")).isEmpty());
    EXPECT_TRUE(QVXDialTokens::completionsForSubstring(snapshot, QStringLiteral("0301")).isEmpty());
}

TEST_F(QVXDialTokensTest, OnlyAWholeNameBecomesAPerson)
{
    const auto snapshot = book->snapshot();
    struct Case
    {
        const char *typed;
        const char *person; // nullptr: stays the text
        const char *number;
    };
    // The rows without a person fail for different reasons: digits after the name, a label the
    // card lacks, a longer word that merely begins with the name, and a name without its title.
    const Case cases[] = {
        {"Meier 0301234", nullptr, nullptr},
        {"Meier", "meier-company", "+49-171-5550101"},
        {"Meier (home)", "meier-company", "+49-30-5550102"},
        {"Meier (fax)", nullptr, nullptr},
        {"Meierei", nullptr, nullptr},
        {"Muster Dr. Anna Maria (mobile)", "6c1c0d4e-anna-muster", "+49 (0)170 1234567"},
        {"Muster Anna Maria", nullptr, nullptr},
        {"Bert Beispiel", "bert", "0171 5550001"},
        {"0301234567", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const QVariant token = QVXDialTokens::representedObjectForEditingString(snapshot, QString::fromUtf8(c.typed));
        if (!c.person) {
            // Text that matches nobody comes back unchanged as a plain string, not as a map.
            EXPECT_EQ(token, QVariant(QString::fromUtf8(c.typed))) << c.typed;
            continue;
        }
        ASSERT_TRUE(QVXDialTokens::isPersonToken(token)) << c.typed;
        EXPECT_EQ(token.toMap().value(QVXTokenRecordUIDKey).toString(), QString::fromLatin1(c.person)) << c.typed;
        EXPECT_EQ(QVXDialTokens::numberOf(token), QString::fromUtf8(c.number)) << c.typed;
    }
}

TEST_F(QVXDialTokensTest, PersonTokenNamesTheChosenNumber)
{
    const AddressBookPerson meier = person("meier-company");
    const QVariantMap primary = *QVXDialTokens::representedObjectForPerson(meier);
    EXPECT_EQ(primary.value(QVXTokenDisplayStringKey).toString(), QStringLiteral("Meier (mobile)"));
    // The index counts in the card's order, not in that of the completions, so the primary number
    // has index 1.
    EXPECT_EQ(primary.value(QVXTokenSelectedValueIndexKey).toInt(), 1);
    EXPECT_EQ(primary.value(QVXTokenRepresentedClassKey).toString(), QStringLiteral("ABRecord"));

    // A label at the end of the name chooses that number; the name becomes the person's.
    const QVariantMap home = *QVXDialTokens::representedObjectForPerson(meier, QStringLiteral("Meier (home)"));
    EXPECT_EQ(home.value(QVXTokenDisplayedNameKey).toString(), QStringLiteral("Meier"));
    EXPECT_EQ(home.value(QVXTokenPhoneNumberKey).toString(), QStringLiteral("+49-30-5550102"));

    const QVariantMap work = QVXDialTokens::withChosenNumber(primary, meier, 0);
    EXPECT_EQ(work.value(QVXTokenDisplayStringKey).toString(), QStringLiteral("Meier (work)"));
    EXPECT_EQ(work.value(QVXTokenPhoneNumberKey).toString(), QStringLiteral("+49-30-5550100"));
    // The identifier must lead back to the same number: given to representedObjectForPerson() in
    // place of an index, it has to select work again and not the primary number.
    EXPECT_EQ(work.value(QVXTokenSelectedValueIdentifierKey).toString(),
              QVXDialTokens::representedObjectForPerson(meier, {}, work.value(QVXTokenSelectedValueIdentifierKey).toString())
                  ->value(QVXTokenSelectedValueIdentifierKey).toString());

    AddressBookPerson nobody;
    nobody.lastName = QStringLiteral("Ohne");
    // Somebody without a telephone number yields no token at all, so callers have to check before
    // dereferencing.
    EXPECT_FALSE(QVXDialTokens::representedObjectForPerson(nobody));
}

} // namespace
