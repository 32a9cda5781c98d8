/*
 * Checks the two text steps that come before the numbering rules: reducing written text to keypad
 * characters, and cutting a carrier prefix from the front of a number. Both are free functions
 * that need no country, so plain tables of input and result suffice. The prefix rules are maps
 * with an optional header and a length, built by rule().
 */
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingKeys.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumberingString.h"

#include <gtest/gtest.h>

using namespace QVXTelephoneNumberingString;

namespace {

// An empty header is left out of the map, which makes a rule that applies to a number whatever its
// first digits are.
QVariantMap rule(const QString &header, int length)
{
    QVariantMap record{{QVXTelephoneNumberingLinePrefixLengthKey, length}};
    if (!header.isEmpty())
        record.insert(QVXTelephoneNumberingLinePrefixHeaderKey, header);
    return record;
}

} // namespace

TEST(QVXTelephoneNumberingString, VanityNumberKeepsKeypadCharactersOnly)
{
    // Letters become the digit of their key, so CALLBOX gives 2255269. A + survives only in front,
    // and # is kept in the rows that begin with * or # but dropped from "12#".
    const struct {
        const char *text;
        const char *keypad;
    } cases[] = {
        {"0800-CALLBOX", "08002255269"},
        {"+49 (30) 12-34", "+49301234"},
        {"12#", "12"},
        {"#12#3", "#12#3"},
        {"**610", "**610"},
        {"*31#030 123", "*31#030123"},
        {"1+2", "12"},
        {"  +49 30 / 1.2  ", "+493012"},
        {"pqrs tuv wxyz", "77778889999"},
        {"\xc3\x84" "bc", "222"}, // a letter with a diacritic counts as its base letter
        {"", ""},
        {"---", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vanityNumber(QString::fromUtf8(c.text)), QString::fromLatin1(c.keypad)) << c.text;
}

TEST(QVXTelephoneNumberingString, FirstMatchingLinePrefixIsRemoved)
{
    // A length of 0 means the header's own length: 01013 cuts five digits. The order of the rules
    // matters because the first usable match wins. With 0100 first, 010012030123 loses six digits
    // and leaves 030123; with 010 first it would lose five and leave 2030123. A rule that would
    // use up the whole number is passed over, and a later one may still apply.
    const struct {
        QVariantList rules;
        const char *number;
        const char *expected;
    } cases[] = {
        {{rule("01013", 0)}, "01013030123", "030123"},
        {{rule("", 3)}, "123456", "456"},
        {{rule("0100", 6), rule("010", 5)}, "010012030123", "030123"},
        {{rule("0100", 6), rule("010", 5)}, "01013030123", "030123"},
        // Headerless rules without a length are skipped; the walk goes on.
        {{rule("", 0), rule("01013", 0)}, "01013030123", "030123"},
        // Only one rule applies.
        {{rule("01", 2), rule("03", 2)}, "0103123", "03123"},
        {{rule("01013", 0)}, "030123", "030123"},
        // A rule longer than the number does not cut past its end, nor leave nothing.
        {{rule("0100", 6)}, "01001", "01001"},
        {{rule("", 10)}, "12345", "12345"},
        {{rule("01013", 0)}, "01013", "01013"},
        {{rule("", 12), rule("01013", 0)}, "01013030123", "030123"},
        {{}, "030123", "030123"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(telephoneNumberByRemovingLinePrefixes(QString::fromLatin1(c.number), c.rules),
                  QString::fromLatin1(c.expected))
            << c.number;
    }
}
