// The fax backend's build: five countries built in, no area names, no carrier prefixes.
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"

#include <QLocale>

#include <gtest/gtest.h>

TEST(QVXTelephoneNumberingBuiltin, CarriesFiveCountries)
{
    const QVariantList countries = QVXTelephoneNumbering::telephoneCountries();
    QStringList summary;
    for (const QVariant &entry : countries) {
        const QVariantMap country = entry.toMap();
        // Joins six fields with '|' so that a whole country compares as one string. A missing key
        // gives an invalid QVariant, whose toString() is empty, which is why the four rows without
        // a maximum length end in a bare '|'.
        summary.append(QStringList{country.value(QVXTelephoneNumberingTwoLetterCountryCodeKey).toString(),
                                   country.value(QVXTelephoneNumberingTelephoneCountryCodeKey).toString(),
                                   country.value(QVXTelephoneNumberingInternationalAccessCodeKey).toString(),
                                   country.value(QVXTelephoneNumberingNationalAccessCodeKey).toString(),
                                   country.value(QVXTelephoneNumberingCountryKey).toString(),
                                   country.value(QVXTelephoneNumberingMaximumSubscriberNumberLength).toString()}
                           .join(QLatin1Char('|')));
        EXPECT_FALSE(country.contains(QVXTelephoneNumberingDialingPlanKey));
        EXPECT_FALSE(country.contains(QVXTelephoneNumberingCountryDisplayNameKey));
    }
    EXPECT_EQ(summary, (QStringList{
                           QStringLiteral("AT|43|00|0|Austria|"),
                           QStringLiteral("CH|41|00|0|Switzerland|"),
                           QStringLiteral("DE|49|00|0|Germany|"),
                           QStringLiteral("NL|31|00|0|Netherlands|"),
                           QStringLiteral("US|1|011|1|United States|7"),
                       }));
}

TEST(QVXTelephoneNumberingBuiltin, PreparesFaxNumbersWithoutAreaTables)
{
    EXPECT_FALSE(QVXTelephoneNumbering::areaCodesForCountryCode(QStringLiteral("49")).has_value());
    const auto germany = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), {});
    EXPECT_EQ(germany->dialingPlan(), QVXTelephoneDialingPlanOpen);
    // The own calling code gives way to the trunk prefix: +49 30 1234567 becomes 0 followed by
    // 301234567. No own area is set, so the 30 stays in the dialled number.
    EXPECT_EQ(germany->prepareForDialing(QStringLiteral("+49 30 1234567")), QStringLiteral("0301234567"));
    // A foreign calling code goes behind the own country's international access code: 00, then 41,
    // then 441234567. From the US, further down, that prefix is 011.
    EXPECT_EQ(germany->prepareForDialing(QStringLiteral("+41 44 1234567")), QStringLiteral("0041441234567"));
    // Switzerland derives the open plan here: the built-in table has no plans.
    const auto switzerland = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("CH"),
                                                                                              QStringLiteral("44"));
    // Under the open plan the own area 44 falls away together with its trunk prefix. Where
    // Switzerland has its closed plan, the same input is dialled as 0441234567.
    EXPECT_EQ(switzerland->prepareForDialing(QStringLiteral("044 123 45 67")), QStringLiteral("1234567"));
    const auto us = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("US"), {});
    EXPECT_EQ(us->prepareForDialing(QStringLiteral("+49 30 1234567")), QStringLiteral("01149301234567"));

    const QVariantMap parts = germany->decomposeNumber(QStringLiteral("+4930123456"));
    // Without an area table the national number is still formed, as 0 plus 30123456, but it is not
    // split, so there is no area code.
    EXPECT_FALSE(parts.contains(QVXTelephoneNumberingAreaCodeKey));
    EXPECT_EQ(parts.value(QVXTelephoneNumberingNationalPhoneNumberKey).toString(), QStringLiteral("030123456"));
}

TEST(QVXTelephoneNumberingBuiltin, LocaleNumberingHasNoLinePrefixes)
{
    // Default construction copies the current default locale. It is put back by hand on the last
    // line, which is reached even after a mismatch because EXPECT macros do not leave the test.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingFromLocaleWithAreaCode({});
    EXPECT_EQ(numbering->twoLetterCountryCode(), QStringLiteral("DE"));
    EXPECT_TRUE(numbering->linePrefixes().isEmpty());
    // No carrier rule removes 01013 here, so the digits count as one national number and are
    // dialled unchanged.
    EXPECT_EQ(numbering->prepareForDialing(QStringLiteral("01013 030 1234")), QStringLiteral("010130301234"));
    QLocale::setDefault(saved);
}
