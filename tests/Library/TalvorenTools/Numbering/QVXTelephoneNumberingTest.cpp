/*
 * Covers the numbering object from the outside: creating it from a country code, the locale or the
 * stored settings, changing it through its setters, and asking it to normalise a number or prepare
 * it for dialling. A number first loses its separators and any carrier prefix, then its access
 * code is read against the country, and the own area code and dialling plan decide what is left to
 * dial. Most of this is checked through tables of NumberCase. The default locale and the settings
 * are shared by the whole process, so tests that change them do so through scope objects that are
 * set up first.
 */
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"

#include "tests/support/TemporaryEnvironment.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Writes both keys even when a value is empty or 0. A length of 0 cuts just the header.
QVariantMap rule(const QString &header, int length)
{
    return {{QVXTelephoneNumberingLinePrefixHeaderKey, header}, {QVXTelephoneNumberingLinePrefixLengthKey, length}};
}

// Sets the process's default locale for one test.
class LocaleScope
{
public:
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }
    void set(const QLocale &locale) { QLocale::setDefault(locale); }

private:
    // Being a member, it is constructed before the constructor's body runs, so it holds the
    // default locale from before the change. The destructor relies on that to restore it.
    QLocale m_saved;
};

struct NumberCase
{
    const char *country;
    const char *area;
    const char *input;
    // Holds the bare keypad form, without a leading +, where the number has no international form.
    // The test for short numbers uses the missing + to pick out those rows.
    const char *normalized;
    // The digits to dial from the given country and area, so the own area code is absent where the
    // plan allows that.
    const char *prepared;
};

// Checks one case; the numbering it was checked with.
std::shared_ptr<QVXTelephoneNumbering> expectNormalisedAndPrepared(const NumberCase &c)
{
    // Each case gets a fresh numbering, so no state passes from one row to the next.
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(
        QString::fromLatin1(c.country), QString::fromLatin1(c.area));
    const QString input = QString::fromUtf8(c.input);
    EXPECT_EQ(numbering->normalizeTelephoneNumber(input), QString::fromLatin1(c.normalized))
        << c.country << " " << c.area << " " << c.input;
    EXPECT_EQ(numbering->prepareForDialing(input), QString::fromLatin1(c.prepared))
        << c.country << " " << c.area << " " << c.input;
    // Returned so that a caller can go on to check other methods on the same country and area
    // without building it again.
    return numbering;
}

} // namespace

TEST(QVXTelephoneNumbering, NormalisesAndPreparesNumbersPerCountryAndArea)
{
    // Both results come from the same reading of the input. For 0221 123 from Berlin the trunk
    // prefix 0 is replaced by +49, giving +49221123, and the dialled form keeps the 0. For 030
    // 1234567 the area is the own one, so only 1234567 is dialled. In +36 (06) 1 234 5678 the
    // bracketed 06 is Hungary's trunk prefix and is dropped, whereas the bracketed 0 after +39
    // stays because Italy has none.
    const NumberCase cases[] = {
        // Germany, Berlin: open dialling plan.
        {"DE", "30", "030 1234567", "+49301234567", "1234567"},
        {"DE", "30", "0221 123", "+49221123", "0221123"},
        {"DE", "30", "0043 1 234", "+431234", "00431234"},
        {"DE", "30", "1234567", "+49301234567", "1234567"},
        {"DE", "30", "+49 30 1234567", "+49301234567", "1234567"},
        {"DE", "30", "+43 1 234", "+431234", "00431234"},
        {"DE", "30", "0800-CALLBOX", "+498002255269", "08002255269"},
        {"DE", "30", "+49 (30) 12-34", "+49301234", "1234"},
        // A trunk prefix in brackets after the calling code is not dialled.
        {"DE", "30", "+49 (0)30 1234", "+49301234", "1234"},
        {"DE", "30", "0049 (0)30 1234", "+49301234", "1234"},
        {"DE", "30", "+44 (0)20 7946 0000", "+442079460000", "00442079460000"},
        // Italy has no trunk prefix: its leading 0 belongs to the number.
        {"DE", "30", "+39 (0)6 1234", "+39061234", "0039061234"},
        // A local number that begins with the area's digits stays a local number.
        {"DE", "30", "301234", "+4930301234", "301234"},
        // Service and internal codes are dialled as they stand.
        {"DE", "30", "**610", "**610", "**610"},
        {"DE", "30", "*31#030123", "*31#030123", "*31#030123"},
        {"DE", "30", "#96*5*", "#96*5*", "#96*5*"},
        {"DE", "30", "", "", ""},
        {"DE", "", "1234567", "1234567", "1234567"},
        {"DE", "", "030 1234567", "+49301234567", "0301234567"},
        // United States: subscriber numbers have at most 7 digits, and the own
        // area's numbers are dialled with their area code too.
        {"US", "212", "5551234", "+12125551234", "12125551234"},
        {"US", "212", "2125551234", "+12125551234", "12125551234"},
        {"US", "212", "1 415 555 1234", "+14155551234", "14155551234"},
        {"US", "212", "011 44 20 1234", "+44201234", "01144201234"},
        // Switzerland: closed plan, the area code is always dialled.
        {"CH", "44", "044 123 45 67", "+41441234567", "0441234567"},
        {"CH", "44", "+41 44 123 45 67", "+41441234567", "0441234567"},
        // Hungary: a two-digit trunk prefix.
        {"HU", "1", "06 1 234 5678", "+3612345678", "2345678"},
        {"HU", "1", "+36 (06) 1 234 5678", "+3612345678", "2345678"},
        // Italy: no trunk prefix, closed plan.
        {"IT", "06", "06 1234567", "+39061234567", "061234567"},
    };
    for (const NumberCase &c : cases)
        expectNormalisedAndPrepared(c);
}

TEST(QVXTelephoneNumbering, ShortAndEmergencyNumbersAreDialledAsTyped)
{
    // Without an access code, a number too short to be a subscriber's must get neither calling
    // code nor prefix: 117 from Switzerland would otherwise be dialled as 0117. Typing the access
    // code lifts this, so 0117 does become +41117. The longer rows mark the other side of the
    // limit, such as 441234567, which gains its trunk prefix under the closed plan, and 5051234
    // from Vienna, which gains 43 and 1.
    const NumberCase cases[] = {
        // Closed plans with a trunk prefix: nothing goes in front of a short number.
        {"CH", "44", "117", "117", "117"},
        {"CH", "44", "144", "144", "144"},
        {"CH", "44", "112", "112", "112"},
        {"CH", "44", "1818", "1818", "1818"},
        {"CH", "44", "441234567", "+41441234567", "0441234567"},
        {"FR", "1", "112", "112", "112"},
        {"FR", "1", "15", "15", "15"},
        {"FR", "1", "3919", "3919", "3919"},
        {"FR", "1", "123456789", "+33123456789", "0123456789"},
        {"FR", "1", "01 23 45 67 89", "+33123456789", "0123456789"},
        {"BE", "2", "112", "112", "112"},
        {"BE", "2", "101", "101", "101"},
        {"BE", "2", "02 123 45 67", "+3221234567", "021234567"},
        {"ZA", "21", "10111", "10111", "10111"},
        {"ZA", "21", "10177", "10177", "10177"},
        {"ZA", "21", "112", "112", "112"},
        {"ZA", "21", "021 123 4567", "+27211234567", "0211234567"},
        // Open plans: a short number is no local number of the own area.
        {"DE", "30", "112", "112", "112"},
        {"DE", "30", "110", "110", "110"},
        {"DE", "30", "30", "30", "30"},
        {"DE", "", "112", "112", "112"},
        {"AT", "1", "112", "112", "112"},
        {"AT", "1", "133", "133", "133"},
        {"AT", "1", "144", "144", "144"},
        {"AT", "1", "5051234", "+4315051234", "5051234"},
        {"GB", "20", "999", "999", "999"},
        {"GB", "20", "112", "112", "112"},
        {"GB", "20", "111", "111", "111"},
        {"GB", "20", "79460000", "+442079460000", "79460000"},
        {"US", "212", "911", "911", "911"},
        {"US", "212", "411", "411", "411"},
        {"US", "212", "988", "988", "988"},
        // A closed plan without trunk prefix.
        {"IT", "06", "112", "112", "112"},
        // With an access code the number is a whole one, however short.
        {"CH", "44", "0117", "+41117", "0117"},
        {"DE", "30", "+49 112", "+49112", "0112"},
    };
    for (const NumberCase &c : cases) {
        const std::shared_ptr<QVXTelephoneNumbering> numbering = expectNormalisedAndPrepared(c);
        const QString input = QString::fromUtf8(c.input);
        // Not split either: a short number has no area and no normal form.
        const QVariantMap parts = numbering->decomposeNumber(input);
        // Rows with a normal form are left to the decomposition tests. For the rest the key must
        // be absent, and the access number must equal the digits as prepared for dialling.
        if (!QString::fromLatin1(c.normalized).startsWith(u'+')) {
            EXPECT_FALSE(parts.contains(QVXTelephoneNumberingNormalizedPhoneNumberKey)) << c.country << " " << c.input;
            EXPECT_EQ(parts.value(QVXTelephoneNumberingAccessNumberKey).toString(), QString::fromLatin1(c.prepared));
        }
    }
}

TEST(QVXTelephoneNumbering, UnknownCountryLeavesNumbersInKeypadForm)
{
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("XX"),
                                                                                            QStringLiteral("30"));
    // An unknown code does not prevent creation; the object merely has an empty country
    // description, and the calls below fall back to cleaning the text.
    EXPECT_TRUE(numbering->country().isEmpty());
    EXPECT_EQ(numbering->telephoneCountryCode(), QString());
    // No calling code is invented from the area code alone.
    EXPECT_EQ(numbering->normalizeTelephoneNumber(QStringLiteral("1234")), QStringLiteral("1234"));
    // Only the separators go. The number is already international, so no country rule is needed to
    // normalise it.
    EXPECT_EQ(numbering->normalizeTelephoneNumber(QStringLiteral("+49 30 1234")), QStringLiteral("+49301234"));
    // The + stays because there is no international access code to put in its place.
    EXPECT_EQ(numbering->prepareForDialing(QStringLiteral("+49 30 1234")), QStringLiteral("+49301234"));
}

TEST(QVXTelephoneNumbering, CountryTablesAnswerByCodes)
{
    EXPECT_EQ(QVXTelephoneNumbering::isoCodeForCountryCode(QStringLiteral("49")), QStringLiteral("DE"));
    // Shared calling codes name their first country.
    EXPECT_EQ(QVXTelephoneNumbering::isoCodeForCountryCode(QStringLiteral("1")), QStringLiteral("US"));
    // The null string marks a calling code that no country has, a finer distinction than being
    // empty.
    EXPECT_TRUE(QVXTelephoneNumbering::isoCodeForCountryCode(QStringLiteral("999")).isNull());
    EXPECT_EQ(QVXTelephoneNumbering::internationalAccessCodeForTwoLetterCountryCode(QStringLiteral("US")),
              QStringLiteral("011"));
    EXPECT_EQ(QVXTelephoneNumbering::nationalAccessCodeForTwoLetterCountryCode(QStringLiteral("HU")),
              QStringLiteral("06"));
    // QString() compares equal to an empty string, null or not. So this line and the next do not
    // tell Italy, a known country without a trunk prefix, from a country that is unknown.
    EXPECT_EQ(QVXTelephoneNumbering::nationalAccessCodeForTwoLetterCountryCode(QStringLiteral("IT")), QString());
    EXPECT_EQ(QVXTelephoneNumbering::internationalAccessCodeForTwoLetterCountryCode(QStringLiteral("XX")), QString());
    EXPECT_EQ(QVXTelephoneNumbering::areaForCode(QStringLiteral("30"), QStringLiteral("49")), QStringLiteral("Berlin"));
    EXPECT_TRUE(QVXTelephoneNumbering::areaForCode(QStringLiteral("99999"), QStringLiteral("49")).isNull());
    // Has to be an ASSERT: the next expectation dereferences the optional, which is undefined when
    // it holds no value.
    ASSERT_TRUE(QVXTelephoneNumbering::areaCodesForCountryCode(QStringLiteral("43")).has_value());
    EXPECT_EQ(QVXTelephoneNumbering::areaCodesForCountryCode(QStringLiteral("43"))->value(QStringLiteral("1")),
              QStringLiteral("Wien"));
    EXPECT_FALSE(QVXTelephoneNumbering::areaCodesForCountryCode(QStringLiteral("999")).has_value());

    const QVariantList countries = QVXTelephoneNumbering::telephoneCountries();
    // Stops here if the table is short, since the loop below would pass without checking anything
    // on an empty list.
    ASSERT_GE(countries.size(), 40);
    for (const QVariant &entry : countries) {
        const QVariantMap country = entry.toMap();
        EXPECT_FALSE(country.value(QVXTelephoneNumberingInternationalAccessCodeKey).toString().isEmpty());
        // The display name is present in this build's table, while the table with five built-in
        // countries has no such key.
        EXPECT_FALSE(country.value(QVXTelephoneNumberingCountryDisplayNameKey).toString().isEmpty());
    }
}

TEST(QVXTelephoneNumbering, PropertiesFollowTheCountry)
{
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("US"),
                                                                                            QStringLiteral("1212"));
    // The area was given as 1212. The leading 1 is the US trunk prefix and is cut off, because
    // stored area codes are kept without it.
    EXPECT_EQ(numbering->telephoneAreaCode(), QStringLiteral("212")); // without the trunk prefix
    EXPECT_EQ(numbering->telephoneCountryCode(), QStringLiteral("1"));
    EXPECT_EQ(numbering->internationalAccessCode(), QStringLiteral("011"));
    EXPECT_EQ(numbering->nationalAccessCode(), QStringLiteral("1"));
    EXPECT_EQ(numbering->maximumSubscriberNumberLength(), 7);
    // The plan is open even though numbers of the own area are dialled with their area code there,
    // so the plan alone does not tell what is dialled.
    EXPECT_EQ(numbering->dialingPlan(), QVXTelephoneDialingPlanOpen);
    EXPECT_TRUE(numbering->linePrefixes().isEmpty()); // an explicit country has no carrier prefixes
    EXPECT_TRUE(numbering->description().startsWith(QStringLiteral("<QVXTelephoneNumbering> with area 212 country US (")));

    // No plan was set on this object, so it follows the country at each change: open for the US,
    // closed for Switzerland and Italy.
    numbering->setTwoLetterCountryCode(QStringLiteral("CH"));
    EXPECT_EQ(numbering->dialingPlan(), QVXTelephoneDialingPlanClosed); // from the description
    numbering->setTwoLetterCountryCode(QStringLiteral("IT"));
    EXPECT_EQ(numbering->dialingPlan(), QVXTelephoneDialingPlanClosed); // no trunk prefix
    numbering->setTwoLetterCountryCode(QStringLiteral("XX"));
    // The code is kept as given even though no country matches it; only the values looked up
    // through it become empty.
    EXPECT_EQ(numbering->twoLetterCountryCode(), QStringLiteral("XX"));
    EXPECT_EQ(numbering->nationalAccessCode(), QString());
}

TEST(QVXTelephoneNumbering, SettersAnnounceChanges)
{
    QVXTelephoneNumbering numbering;
    // A spy records signals only from its construction on, so all three are attached before the
    // first setter runs.
    QSignalSpy country(&numbering, &QVXTelephoneNumbering::countryChanged);
    QSignalSpy area(&numbering, &QVXTelephoneNumbering::telephoneAreaCodeChanged);
    QSignalSpy plan(&numbering, &QVXTelephoneNumbering::dialingPlanChanged);

    // The second call sets the same value and must stay silent, hence a count of 1 after two
    // calls.
    numbering.setTwoLetterCountryCode(QStringLiteral("DE"));
    numbering.setTwoLetterCountryCode(QStringLiteral("DE"));
    EXPECT_EQ(country.count(), 1);

    // Spaces and the trunk prefix are removed before comparing, so " 030 " is stored as 30 and the
    // following "30" is no change. The country has to be set earlier, as it tells which digits are
    // the trunk prefix.
    numbering.setTelephoneAreaCode(QStringLiteral(" 030 "));
    numbering.setTelephoneAreaCode(QStringLiteral("30"));
    ASSERT_EQ(area.count(), 1);
    // The signal carries the cleaned code, not the text that was passed in.
    EXPECT_EQ(area.at(0).at(0).toString(), QStringLiteral("30"));

    numbering.setDialingPlan(QVXTelephoneDialingPlanClosed);
    EXPECT_EQ(plan.count(), 1);
    // Under the closed plan the own area code is dialled too, and a number
    // without access code is a national one.
    EXPECT_EQ(numbering.prepareForDialing(QStringLiteral("+49 30 1234")), QStringLiteral("0301234"));
    // The open plan would read 221123 as a Berlin number and give +4930221123. Under the closed
    // plan it already contains its area code, so only 49 goes in front.
    EXPECT_EQ(numbering.normalizeTelephoneNumber(QStringLiteral("221 123")), QStringLiteral("+49221123"));

    // Another numbering serves only as the source of a complete country description. Setting that
    // map counts as the second country change, and the calling code then comes from it.
    numbering.setCountry(QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("AT"), {})->country());
    EXPECT_EQ(country.count(), 2);
    EXPECT_EQ(numbering.telephoneCountryCode(), QStringLiteral("43"));
}

TEST(QVXTelephoneNumbering, ExplicitLinePrefixesApplyBeforeTheRules)
{
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"),
                                                                                            QStringLiteral("30"));
    QSignalSpy changed(numbering.get(), &QVXTelephoneNumbering::linePrefixesChanged);
    // With length 0 the rule cuts the five digits of its header, so 01013 030 123 is handled as
    // 030123. The three expectations that follow show normalising, dialling and decomposing agree
    // on this.
    numbering->setLinePrefixes({rule(QStringLiteral("01013"), 0)});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(numbering->normalizeTelephoneNumber(QStringLiteral("01013 030 123")), QStringLiteral("+4930123"));
    // The carrier prefix is removed from the dialled number as well, not just from the normalised
    // one.
    EXPECT_EQ(numbering->prepareForDialing(QStringLiteral("01013 0221 123")), QStringLiteral("0221123"));
    EXPECT_EQ(numbering->decomposeNumber(QStringLiteral("01013 0221 123")).value(QVXTelephoneNumberingAreaCodeKey),
              QStringLiteral("221"));
    // A rule as long as the number leaves it alone.
    EXPECT_EQ(numbering->normalizeTelephoneNumber(QStringLiteral("01013")), QStringLiteral("+491013"));
}

TEST(QVXTelephoneNumbering, NumberingFromLocaleFollowsTheLocale)
{
    LocaleScope locale(QLocale(QLocale::German, QLocale::Germany));
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingFromLocaleWithAreaCode(QStringLiteral("30"));
    // The object keeps a marker instead of DE and resolves it when asked. That is why the later
    // locale changes reach this same object without a setter being called.
    EXPECT_EQ(numbering->twoLetterCountryCodeInternal(), QVXTelephoneNumberingCountryCodeFromLocale);
    EXPECT_EQ(numbering->twoLetterCountryCode(), QStringLiteral("DE"));
    EXPECT_EQ(numbering->normalizeTelephoneNumber(QStringLiteral("0221 123")), QStringLiteral("+49221123"));
    // The locale's carrier prefixes apply.
    EXPECT_FALSE(numbering->linePrefixes().isEmpty());
    EXPECT_EQ(numbering->normalizeTelephoneNumber(QStringLiteral("01013 0221 123")), QStringLiteral("+49221123"));

    locale.set(QLocale(QLocale::German, QLocale::Austria));
    EXPECT_EQ(numbering->twoLetterCountryCode(), QStringLiteral("AT"));
    // The own area is still 30, but the trunk prefix 0 makes this a national number: the 0 is
    // replaced by +43 and the area code is not used.
    EXPECT_EQ(numbering->normalizeTelephoneNumber(QStringLiteral("01 234")), QStringLiteral("+431234"));
    EXPECT_TRUE(numbering->linePrefixes().isEmpty());

    // A locale whose country has no rules, or that has no country, finds none.
    for (const QLocale &other : {QLocale(QLocale::English, QLocale::Ghana), QLocale::c()}) {
        locale.set(other);
        // With no matching country the marker itself comes back, so callers can receive a value
        // that is no two-letter code.
        EXPECT_EQ(numbering->twoLetterCountryCode(), QVXTelephoneNumberingCountryCodeFromLocale);
        EXPECT_TRUE(numbering->country().isEmpty());
    }

    // Explicit rules replace the locale's.
    locale.set(QLocale(QLocale::German, QLocale::Germany));
    // An empty list is an explicit choice of no rules and differs from having set none. 01013 now
    // stays in the number, so only its leading 0 is replaced and the result is +49 followed by
    // 10130221123.
    numbering->setLinePrefixes({});
    EXPECT_EQ(numbering->normalizeTelephoneNumber(QStringLiteral("01013 0221 123")),
              QStringLiteral("+4910130221123"));
    // Takes back the explicit choice, and the locale's rules apply again.
    numbering->clearLinePrefixes();
    EXPECT_EQ(numbering->normalizeTelephoneNumber(QStringLiteral("01013 0221 123")), QStringLiteral("+49221123"));
}

TEST(QVXTelephoneNumbering, FirstUseFromManyThreadsAgrees)
{
    LocaleScope locale(QLocale(QLocale::German, QLocale::Germany));
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingFromLocaleWithAreaCode(QStringLiteral("30"));
    // Sized before the threads start, so each one writes its own element and the vector is never
    // reallocated under them.
    std::vector<QString> results(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference and stays alive until the threads have been joined.
        threads.emplace_back([&, i] {
            QString last;
            for (int n = 0; n < 500; ++n)
                last = numbering->prepareForDialing(QStringLiteral("01013 030 1234"));
            results[i] = last;
        });
    }
    // Changes the own area while the threads are dialling, so that reads and writes of the same
    // object overlap.
    for (int n = 0; n < 200; ++n)
        numbering->setTelephoneAreaCode(n % 2 ? QStringLiteral("30") : QStringLiteral("89"));
    // Joining comes before the results are read, and before the locale scope restores the default
    // that the threads depend on.
    for (std::thread &thread : threads)
        thread.join();
    // Which area a last call saw is a matter of timing, so two answers are right. Once 01013 is
    // cut, 0301234 becomes 1234 with own area 30 and stays whole with 89. Another value would mean
    // a mixed state was read.
    for (const QString &result : results)
        EXPECT_TRUE(result == QStringLiteral("1234") || result == QStringLiteral("0301234")) << result.toStdString();
}

TEST(QVXTelephoneNumbering, SettingsGiveTheCountryAndTheMissingAreaCode)
{
    // Declared first and so destroyed last: the temporary environment outlasts the settings handle
    // and the locale scope.
    TemporaryEnvironment environment;
    // Austria is none of the countries requested below, so a result of DE or CH cannot have come
    // from the locale.
    LocaleScope locale(QLocale(QLocale::German, QLocale::Austria));
    const std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
    ASSERT_TRUE(defaults->setValue(QVXTelephoneAreaCode, QStringLiteral("030")).ok());

    // No area is passed, so the stored 030 is used, and it loses its trunk prefix like one given
    // directly. The 89 passed below takes precedence over the setting.
    const auto fromSetting = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), {});
    EXPECT_EQ(fromSetting->telephoneAreaCode(), QStringLiteral("30"));
    const auto given = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"),
                                                                                        QStringLiteral("89"));
    EXPECT_EQ(given->telephoneAreaCode(), QStringLiteral("89"));

    // Without a country setting the numbering follows the locale.
    EXPECT_EQ(QVXTelephoneNumbering::telephoneNumberingForCountrySetting(*defaults)->twoLetterCountryCodeInternal(),
              QVXTelephoneNumberingCountryCodeFromLocale);
    ASSERT_TRUE(defaults->setValue(QVXTelephoneCountry, QStringLiteral("CH")).ok());
    const auto swiss = QVXTelephoneNumbering::telephoneNumberingForCountrySetting(*defaults);
    EXPECT_EQ(swiss->twoLetterCountryCode(), QStringLiteral("CH"));
    // The country and area settings work together: the same stored 030 yields 30 here too, as
    // Switzerland's trunk prefix is also 0.
    EXPECT_EQ(swiss->telephoneAreaCode(), QStringLiteral("30"));
}
