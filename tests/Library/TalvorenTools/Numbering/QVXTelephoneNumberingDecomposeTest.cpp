/*
 * Checks how decomposeNumber() turns a number as written into a map of named parts, seen from a
 * given country and own area code. The main test runs a table of inputs and compares complete maps
 * built by record(), so a surplus key fails just like a wrong value. The other tests fix three
 * rules around it: input without a usable number gives an empty map, a decomposed number has a
 * non-empty national form, and the normalised part equals what normalizeTelephoneNumber() returns
 * for the same input.
 */
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"

#include <gtest/gtest.h>

namespace {

struct DecomposeCase
{
    const char *country;
    const char *area;
    const char *input;
    // A part that does not apply has no key at all; an empty string in its place would be a
    // mismatch.
    QVariantMap expected; // the whole decomposition
};

// Builds an expected map with QString values. The texts are read as UTF-8 because area names such
// as Köln are not ASCII.
QVariantMap record(std::initializer_list<std::pair<QString, const char *>> entries)
{
    QVariantMap map;
    for (const auto &[key, value] : entries)
        map.insert(key, QString::fromUtf8(value));
    return map;
}

// Short names for the case table. They are references because a copy made here could run before
// keys defined in another translation unit have been constructed.
const QString &Trimmed = QVXTelephoneNumberingTrimmedOriginalKey;
const QString &Access = QVXTelephoneNumberingAccessNumberKey;
const QString &Type = QVXTelephoneNumberingOriginalTypeKey;
const QString &Normalized = QVXTelephoneNumberingNormalizedPhoneNumberKey;
const QString &National = QVXTelephoneNumberingNationalPhoneNumberKey;
const QString &AreaCode = QVXTelephoneNumberingAreaCodeKey;
const QString &Area = QVXTelephoneNumberingAreaKey;
const QString &Subscriber = QVXTelephoneNumberingSubscriberNumberKey;
const QString &Iso = QVXTelephoneNumberingTwoLetterCountryCodeKey;
const QString &Calling = QVXTelephoneNumberingTelephoneCountryCodeKey;

} // namespace

// Three parts look alike but answer different questions. The normalised number starts with + and
// the calling code, the national one is complete for dialling within the own country, and the
// access number is what is dialled from the own area. For +4930123456 seen from Berlin these are
// +4930123456, 030123456 and 123456. For a foreign number the national and access forms both carry
// the international access code, as in 00431234. The type records how the input was written, not
// where it leads.
TEST(QVXTelephoneNumberingDecompose, SplitsNumbersIntoTheirParts)
{
    // Without an access code the digits decide. From Berlin, 301234 is local, so 49 and 30 go in
    // front and give +4930301234, although it already begins with 30. From New York, 2125551234
    // has ten digits, more than the seven of a subscriber number, so it is national and is dialled
    // with the trunk prefix as 12125551234. Calling code 999 belongs to no country: the country
    // keys are absent, yet the + still becomes 00 for dialling.
    const DecomposeCase cases[] = {
        {"DE", "30", "+4930123456",
         record({{Trimmed, "+4930123456"}, {Access, "123456"}, {Type, "normalized"}, {Normalized, "+4930123456"},
                 {National, "030123456"}, {AreaCode, "30"}, {Area, "Berlin"}, {Subscriber, "123456"},
                 {Iso, "DE"}, {Calling, "49"}})},
        {"DE", "30", "0221 123",
         record({{Trimmed, "0221123"}, {Access, "0221123"}, {Type, "national"}, {Normalized, "+49221123"},
                 {National, "0221123"}, {AreaCode, "221"}, {Area, "Köln"}, {Subscriber, "123"},
                 {Iso, "DE"}, {Calling, "49"}})},
        {"DE", "30", "0043 1 234",
         record({{Trimmed, "00431234"}, {Access, "00431234"}, {Type, "international"}, {Normalized, "+431234"},
                 {National, "00431234"}, {AreaCode, "1"}, {Area, "Wien"}, {Subscriber, "234"},
                 {Iso, "AT"}, {Calling, "43"}})},
        {"DE", "30", "+49 (0)30 1234",
         record({{Trimmed, "+49301234"}, {Access, "1234"}, {Type, "normalized"}, {Normalized, "+49301234"},
                 {National, "0301234"}, {AreaCode, "30"}, {Area, "Berlin"}, {Subscriber, "1234"},
                 {Iso, "DE"}, {Calling, "49"}})},
        // A local number that begins with the area's digits is still a local number.
        {"DE", "30", "301234",
         record({{Trimmed, "301234"}, {Access, "301234"}, {Type, "local"}, {Normalized, "+4930301234"},
                 {National, "030301234"}, {AreaCode, "30"}, {Area, "Berlin"}, {Subscriber, "301234"},
                 {Iso, "DE"}, {Calling, "49"}})},
        // Without an own area code a local number has no normalised form, but a usable national one.
        {"DE", "", "1234567",
         record({{Trimmed, "1234567"}, {Access, "1234567"}, {Type, "local"}, {National, "1234567"},
                 {Subscriber, "1234567"}, {Iso, "DE"}, {Calling, "49"}})},
        // A calling code no country has: the number can still be dialled as it stands.
        {"DE", "30", "+99912345",
         record({{Trimmed, "+99912345"}, {Access, "0099912345"}, {Type, "normalized"}, {Normalized, "+99912345"},
                 {National, "0099912345"}})},
        {"DE", "30", "00 999 12345",
         record({{Trimmed, "0099912345"}, {Access, "0099912345"}, {Type, "international"},
                 {Normalized, "+99912345"}, {National, "0099912345"}})},
        // An area the table does not list: the whole national number is the subscriber's.
        {"DE", "30", "03322 123456",
         record({{Trimmed, "03322123456"}, {Access, "03322123456"}, {Type, "national"}, {Normalized, "+493322123456"},
                 {National, "03322123456"}, {Subscriber, "3322123456"}, {Iso, "DE"}, {Calling, "49"}})},
        // Service and internal codes are not split.
        {"DE", "30", "**610",
         record({{Trimmed, "**610"}, {Access, "**610"}, {Type, "local"}, {National, "**610"}, {Subscriber, "**610"}})},
        // A country without area table: normalised, but not split.
        {"DE", "30", "+39 06 1234567",
         record({{Trimmed, "+39061234567"}, {Access, "0039061234567"}, {Type, "normalized"},
                 {Normalized, "+39061234567"}, {National, "0039061234567"}, {Iso, "IT"}, {Calling, "39"}})},
        {"IT", "", "06 1234567",
         record({{Trimmed, "061234567"}, {Access, "061234567"}, {Type, "closedDialling"},
                 {Normalized, "+39061234567"}, {National, "061234567"}, {Iso, "IT"}, {Calling, "39"}})},
        // Longer than any subscriber number: a national number without its trunk prefix.
        // The own area's numbers are dialled with the area code in North America.
        {"US", "212", "212 555 1234",
         record({{Trimmed, "2125551234"}, {Access, "12125551234"}, {Type, "national"}, {Normalized, "+12125551234"},
                 {National, "12125551234"}, {AreaCode, "212"}, {Area, "New York"}, {Subscriber, "5551234"},
                 {Iso, "US"}, {Calling, "1"}})},
        // A number of the shared calling code stays in the own country.
        {"CA", "416", "+1 212 555 1234",
         record({{Trimmed, "+12125551234"}, {Access, "12125551234"}, {Type, "normalized"},
                 {Normalized, "+12125551234"}, {National, "12125551234"}, {AreaCode, "212"}, {Area, "New York"},
                 {Subscriber, "5551234"}, {Iso, "CA"}, {Calling, "1"}})},
    };
    for (const DecomposeCase &c : cases) {
        const auto numbering = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(
            QString::fromLatin1(c.country), QString::fromLatin1(c.area));
        // A mismatch does not end the loop, so the message has to name the country, area and input
        // of the failing row.
        EXPECT_EQ(numbering->decomposeNumber(QString::fromUtf8(c.input)), c.expected)
            << c.country << " " << c.area << " " << c.input;
    }
}

TEST(QVXTelephoneNumberingDecompose, NumbersWithoutDigitsCannotBeDecomposed)
{
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"),
                                                                                            QStringLiteral("30"));
    // The last two inputs consist of an international access code and nothing else. No number is
    // left after it, so they count as empty although "00" has digits.
    for (const char *input : {"", "  ", "---", "+", "00"})
        EXPECT_TRUE(numbering->decomposeNumber(QString::fromLatin1(input)).isEmpty()) << input;
}

TEST(QVXTelephoneNumberingDecompose, EveryDecomposedNumberHasANationalForm)
{
    // Callers replace a number by its national form: it is never missing or empty.
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"),
                                                                                            QStringLiteral(""));
    // An unknown country supplies no access codes to build a national form from, which makes it
    // the harder half of this check.
    const auto unknownCountry = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("XX"),
                                                                                                 QStringLiteral("30"));
    for (const char *input : {"+99912345", "1234", "030 123", "+1 212 5551234", "*31#", "0800 123", "+882 1234"}) {
        for (const auto &n : {numbering, unknownCountry}) {
            const QVariantMap parts = n->decomposeNumber(QString::fromLatin1(input));
            // toString() of a missing key is an empty string, so this one expectation covers both
            // a missing and an empty national form.
            EXPECT_FALSE(parts.value(QVXTelephoneNumberingNationalPhoneNumberKey).toString().isEmpty())
                << input << " " << n->description().toStdString();
        }
    }
}

TEST(QVXTelephoneNumberingDecompose, NormalisedFormsAgreeWithNormalising)
{
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"),
                                                                                            QStringLiteral("30"));
    // Use only inputs that have a normalised form here. For a short number such as 112
    // normalizeTelephoneNumber() returns the digits themselves, while the decomposition leaves the
    // key out, so the two sides would differ.
    for (const char *input : {"030 1234567", "0221 123", "0043 1 234", "1234567", "+49 (0)30 1234", "301234",
                              "+44 20 1234", "0176 1234567"}) {
        const QString number = QString::fromLatin1(input);
        EXPECT_EQ(numbering->decomposeNumber(number).value(QVXTelephoneNumberingNormalizedPhoneNumberKey).toString(),
                  numbering->normalizeTelephoneNumber(number))
            << input;
    }
}
