/*
 * Tests the string table parser, the shipped tables, lookup by language and the filling of
 * placeholders. The parser is tried on text written here; the shipped tables are then held against
 * the English one, so a key missing or left over in a translation, or a differing number of
 * placeholders, fails. The language is a setting of the whole process, which is why tests that
 * change it use LanguageScope.
 */
#include "Platform/Localized.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Placeholders of a text, so a translation can be checked to take the same arguments.
int placeholderCount(const QString &text)
{
    // Matches %@, %s and %d, %i or %u with or without an l, each with an optional position. "%2$@
    // von %1$@" counts 2 and "100%%" counts 0. Since just the number is compared, a translation
    // may put its arguments in another order.
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+\\$)?(@|l?[diu]|s)"));
    return int(text.count(placeholder));
}

// Sets the language for one block. The language chosen before is not remembered, so an inner scope
// would not give an outer one its language back.
class LanguageScope
{
public:
    explicit LanguageScope(const QString &language) { Localized::setLanguage(language); }
    ~LanguageScope() { Localized::setLanguage({}); }
};

} // namespace

TEST(Localized, ParsesTheTableSyntax)
{
    // In a raw string the backslashes reach the parser as written. The \\n after "hi" is therefore
    // an escaped backslash followed by the letter n, not a line break, while the \n in the next
    // entry is one.
    const Result<Localized::Table> table = Localized::parseTable(R"(
/* a block comment
   over two lines */
"Default line" = "Standardleitung"; // a line comment
"quote"="say \"hi\"\\n";
  "escapes" = "a\nb\tc\U00FC";
"POTS MSN %@" = "Festnetz %@";
)");
    ASSERT_TRUE(table.ok()) << qPrintable(table.error().localizedDescription());
    EXPECT_EQ(table->size(), 4);
    EXPECT_EQ(table->value("Default line"), "Standardleitung");
    EXPECT_EQ(table->value("quote"), "say \"hi\"\\n");
    EXPECT_EQ(table->value("escapes"), QStringLiteral("a\nb\tc\u00FC"));
}

TEST(Localized, RejectsAMalformedTableNamingTheLine)
{
    struct Case
    {
        const char *text;
        const char *line;
    };
    for (const Case &c : {Case{"\"a\" = \"b\"", "line 1"},
                          Case{"\"a\" = \"b\";\n\"c\" \"d\";", "line 2"},
                          Case{"\"a\" = \"b;\n", "line 1"},
                          Case{"\n\n/* open", "line 3"},
                          Case{"a = \"b\";", "line 1"},
                          Case{"\"a\" = \"\\q\";", "line 1"},
                          Case{"\"a\" = \"1\";\n\"a\" = \"2\";", "line 2"}}) {
        const Result<Localized::Table> table = Localized::parseTable(c.text);
        ASSERT_FALSE(table.ok()) << c.text;
        EXPECT_TRUE(table.error().localizedDescription().contains(c.line))
            << c.text << " -> " << qPrintable(table.error().localizedDescription());
    }
}

TEST(Localized, ShippedTablesAreCompleteInEveryLanguage)
{
    const Result<Localized::Table> english = Localized::loadTable("en");
    ASSERT_TRUE(english.ok()) << qPrintable(english.error().localizedDescription());
    EXPECT_FALSE(english->isEmpty());
    for (const QString &language : Localized::languages()) {
        const Result<Localized::Table> table = Localized::loadTable(language);
        ASSERT_TRUE(table.ok()) << qPrintable(language) << ": " << qPrintable(table.error().localizedDescription());
        for (auto it = english->cbegin(); it != english->cend(); ++it) {
            // Fatal, because value() answers an absent key with an empty text, and the comparison
            // below would then report wrong placeholders instead of a missing key.
            ASSERT_TRUE(table->contains(it.key())) << qPrintable(language) << " lacks " << qPrintable(it.key());
            EXPECT_EQ(placeholderCount(table->value(it.key())), placeholderCount(it.value()))
                << qPrintable(language) << ": " << qPrintable(it.key());
        }
        // The other direction: together with the loop above this shows that both tables have the
        // same keys.
        for (auto it = table->cbegin(); it != table->cend(); ++it)
            EXPECT_TRUE(english->contains(it.key())) << qPrintable(language) << " has extra " << qPrintable(it.key());
    }
}

TEST(Localized, LooksUpInTheChosenLanguage)
{
    {
        // The block closes this scope before the English one opens.
        LanguageScope german("de");
        EXPECT_EQ(Localized::language(), "de");
        EXPECT_EQ(Localized::string("KeychainNotText"), "Das gespeicherte Kennwort ist kein Text.");
        EXPECT_EQ(Localized::format("KeychainFailed", {"x"}), "Der Schlüsselbund konnte die Anfrage nicht ausführen: x");
    }
    LanguageScope english("en");
    EXPECT_EQ(Localized::string("KeychainNotText"), "The stored password is not text.");
    // A key in no table answers itself.
    EXPECT_EQ(Localized::string("Kein Text dafür"), "Kein Text dafür");
    EXPECT_EQ(Localized::format("Ring %@:%@", {"Home", "030 1234"}), "Ring Home:030 1234");

    // Which language results is left open; it has to be one that languages() lists.
    Localized::setLanguage("fr");
    EXPECT_TRUE(Localized::languages().contains(Localized::language()));
}

TEST(Localized, FillsPlaceholdersInOrderOrByPosition)
{
    struct Case
    {
        QString text;
        QStringList arguments;
        QString filled;
    };
    // Arguments are texts, also for %d and %ld. With a position, %2$@ takes the second argument,
    // "b", wherever it stands. A placeholder without an argument becomes empty, %% becomes a
    // single %, and a % that begins no placeholder stays as it is.
    for (const Case &c : {Case{"POTS MSN %@", {"123"}, "POTS MSN 123"},
                          Case{"%@ (%@)", {"Work", "030"}, "Work (030)"},
                          Case{"%2$@ von %1$@", {"a", "b"}, "b von a"},
                          Case{"*11%d#", {"3"}, "*113#"},
                          Case{"%ld of %lu, 100%%", {"1", "2"}, "1 of 2, 100%"},
                          Case{"missing %@ and %@", {"one"}, "missing one and "},
                          Case{"plain 100% text", {}, "plain 100% text"}})
        EXPECT_EQ(Localized::fillPlaceholders(c.text, c.arguments), c.filled) << qPrintable(c.text);
}
