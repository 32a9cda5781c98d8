// Reading directory answers and building directory addresses, without a network.
#include "Library/TalvorenTools/PhoneNumberLookup/DirectoryPageTemplates.h"
#include "Library/TalvorenTools/PhoneNumberLookup/DirectoryXMLService.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"

#include <gtest/gtest.h>

namespace {

// Unwraps an answer that must hold an entry: the outer layer tells success from error, the inner
// one a hit from a miss. It uses EXPECT because ASSERT cannot be used in a function that returns a
// value, and falls back to an empty map so the caller's comparisons fail instead of dereferencing
// nothing.
QVariantMap hitOf(const DirectoryAnswer &answer)
{
    EXPECT_TRUE(answer.ok());
    EXPECT_TRUE(answer.ok() && answer->has_value());
    return answer.ok() && answer->has_value() ? **answer : QVariantMap();
}

} // namespace

TEST(DirectoryXMLService, AnswersWithAnEntry)
{
    // The empty first co is skipped, the second supplies the entry and the third is ignored.
    // Umlauts come once as character references and once as raw UTF-8 bytes. The literal is split
    // after \x9f because the following "e" is a hex digit and would be read as part of the escape.
    const QVariantMap hit = hitOf(DirectoryXMLService::parseAnswer(
        "<?xml version=\"1.0\"?>\n<xx rc=\"OK\" nr=\"2\" ns=\"1\"><co/><co><na>B&#228;ckerei M&#252;ller</na>"
        "<ad>Hauptstra\xc3\x9f" "e 1</ad><cp>10115</cp><lo>Berlin</lo><te>030 1</te><te>030 1234567</te><xy>?</xy>"
        "</co><co><na>Second</na></co></xx>"));
    EXPECT_EQ(hit.value(QVXPhoneNumberLookupNameKey).toString(), QStringLiteral("Bäckerei Müller"));
    EXPECT_EQ(hit.value(QVXPhoneNumberLookupStreetKey).toString(), QStringLiteral("Hauptstraße 1"));
    EXPECT_EQ(hit.value(QVXPhoneNumberLookupPostalCodeKey).toString(), QStringLiteral("10115"));
    EXPECT_EQ(hit.value(QVXPhoneNumberLookupCityKey).toString(), QStringLiteral("Berlin"));
    // The last of a repeated element wins; unknown elements are ignored.
    EXPECT_EQ(hit.value(QVXPhoneNumberLookupFoundNumberKey).toString(), QStringLiteral("030 1234567"));
    // Name, street, postal code, city and number make five; the unknown xy element added no key.
    EXPECT_EQ(hit.size(), 5);

    const QVariantMap withoutStreet
        = hitOf(DirectoryXMLService::parseAnswer("<xx rc=\"OK\" nr=\"1\" ns=\"1\"><co><na>Weber</na></co></xx>"));
    // A missing element leaves its key out of the map instead of storing an empty string.
    EXPECT_FALSE(withoutStreet.contains(QVXPhoneNumberLookupStreetKey));
}

TEST(DirectoryXMLService, MissesAndAnswersThatAreNone)
{
    struct Case
    {
        const char *body;
        bool isAnswer; // a real answer (a miss) rather than an error
    };
    // The first five are well-formed answers without a usable entry: a zero or unreadable count,
    // or an entry lacking a name. The last five are errors: another rc, another root element, XML
    // cut off before its end, an HTML page and an empty body.
    const Case cases[] = {
        {"<xx rc=\"OK\" nr=\"0\" ns=\"0\"/>", true},
        {"<xx rc=\"OK\" nr=\"1\" ns=\"0\"><co><na>Weber</na></co></xx>", true},
        {"<xx rc=\"OK\" nr=\"x\" ns=\"1\"><co><na>Weber</na></co></xx>", true},
        {"<xx rc=\"OK\" nr=\"1\" ns=\"1\"><co><ad>Nur Strasse</ad></co></xx>", true},
        {"<xx rc=\"OK\" nr=\"1\" ns=\"1\"><co></co></xx>", true},
        {"<xx rc=\"ERR\" nr=\"1\" ns=\"1\"><co><na>Weber</na></co></xx>", false},
        {"<yy rc=\"OK\" nr=\"1\" ns=\"1\"><co><na>Weber</na></co></yy>", false},
        {"<xx rc=\"OK\" nr=\"1\" ns=\"1\"><co><na>Weber</na></co>", false},
        {"<html><body>Wartung</body></html>", false},
        {"", false},
    };
    for (const Case &c : cases) {
        const DirectoryAnswer answer = DirectoryXMLService::parseAnswer(c.body);
        EXPECT_EQ(answer.ok(), c.isAnswer) << c.body;
        // The inner optional may only be looked at when the answer is no error.
        if (answer.ok()) {
            EXPECT_FALSE(answer->has_value()) << c.body;
        }
    }
}

TEST(DirectoryXMLService, QueryCarriesOnlyNumbers)
{
    const Result<QUrl> url = DirectoryXMLService::queryUrl(QStringLiteral("http://127.0.0.1:8080/index.php/"),
                                                           QStringLiteral("0301234567"));
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->toString(), QStringLiteral("http://127.0.0.1:8080/index.php/?qs=0301234567&po=r"));
    const Result<QUrl> plus = DirectoryXMLService::queryUrl(QStringLiteral("http://127.0.0.1/index.php/"),
                                                            QStringLiteral("+49#1*"));
    ASSERT_TRUE(plus.ok());
    // Encoding matters here: a bare # would start the fragment and cut the query short, and a bare
    // + is often decoded as a space.
    EXPECT_EQ(plus->query(QUrl::FullyEncoded), QStringLiteral("qs=%2B49%231%2A&po=r"));
    // Refused outright instead of being encoded: an attempt to add a second po parameter, a space,
    // an empty number, and Arabic-Indic digits, which Unicode counts as digits although they are
    // not ASCII.
    for (const QString &bad : {QStringLiteral("030&po=x"), QStringLiteral("030 123"), QStringLiteral(""),
                               QStringLiteral("\u0663\u0660")}) {
        EXPECT_FALSE(DirectoryXMLService::queryUrl(QStringLiteral("http://127.0.0.1/index.php/"), bad).ok())
            << qPrintable(bad);
    }
}

TEST(DirectoryPageTemplates, AddressFromTemplateAndTargets)
{
    QVariantMap service{
        {QVXPhoneNumberLookupURLStringKey,
         QStringLiteral("https://directory.invalid/at?a=$AREACODE$&n=$SUBSCRIBER$&x=$NATIONALNUMBER$")}};
    // Holds no national number on purpose, so that one placeholder of the template has no value.
    const QVariantMap decomposition{{QVXTelephoneNumberingAreaCodeKey, QStringLiteral("1")},
                                    {QVXTelephoneNumberingSubscriberNumberKey, QStringLiteral("5551234")}};
    const Result<QUrl> url = DirectoryPageTemplates::pageUrl(service, decomposition);
    ASSERT_TRUE(url.ok());
    // A value that is missing leaves its placeholder.
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              QStringLiteral("https://directory.invalid/at?a=1&n=5551234&x=$NATIONALNUMBER$"));

    // This key links the service to the override set on the next line. The override replaces the
    // service's own template, and its placeholders are filled the same way, so $AREACODE$ becomes
    // 1.
    service.insert(QVXPhoneNumberLookupDirectoryKeyKey, QStringLiteral("TESTPAGE"));
    NetworkTargets::setDirectoryUrl(QStringLiteral("TESTPAGE"), QStringLiteral("http://127.0.0.1:9/p/$AREACODE$"));
    const Result<QUrl> overridden = DirectoryPageTemplates::pageUrl(service, decomposition);
    ASSERT_TRUE(overridden.ok());
    EXPECT_EQ(overridden->toString(), QStringLiteral("http://127.0.0.1:9/p/1"));

    // Put into the path, this area code would climb out of /p/ and start a query of its own, so no
    // address is built at all.
    const QVariantMap hostile{{QVXTelephoneNumberingAreaCodeKey, QStringLiteral("1/../../admin?")},
                              {QVXTelephoneNumberingSubscriberNumberKey, QStringLiteral("5551234")}};
    EXPECT_FALSE(DirectoryPageTemplates::pageUrl(service, hostile).ok());
    // The override is global state and would otherwise carry over into later tests.
    NetworkTargets::reset();
}

TEST(DirectoryPageTemplates, FirstMatchingPatternSetWins)
{
    // The page below has no b element, so the first set finds no name and the second is used. That
    // set also carries a street pattern that finds nothing and a postal code pattern that is not a
    // valid expression.
    const QVariantList patternSets = {
        QVariantMap{{QVXPhoneNumberLookupNamePatternKey, QStringLiteral("<b class=\"n\">([^<]+)</b>")},
                    {QVXPhoneNumberLookupCityPatternKey, QStringLiteral("<i>([^<]+)</i>")}},
        QVariantMap{{QVXPhoneNumberLookupNamePatternKey, QStringLiteral("Name: ([^<]+)<")},
                    {QVXPhoneNumberLookupStreetPatternKey, QStringLiteral("Strasse: ([^<]+)<")},
                    {QVXPhoneNumberLookupCityPatternKey, QStringLiteral("Ort: ([^<]+)<")},
                    {QVXPhoneNumberLookupPostalCodePatternKey, QStringLiteral("([")}},
    };
    // Must exist before matchPage runs, so that the message about the broken pattern is caught.
    Log::Capture log;
    const std::optional<QVariantMap> hit
        = DirectoryPageTemplates::matchPage(QStringLiteral("<p>Name: Gasthaus Gr&uuml;n &amp; Co<br>Ort: Wien<br></p>"),
                                            patternSets);
    ASSERT_TRUE(hit);
    // The capture stops at the < of the br tag, and the HTML entities in it are decoded: Gr&uuml;n
    // &amp; Co becomes Grün & Co.
    EXPECT_EQ(hit->value(QVXPhoneNumberLookupNameKey).toString(), QStringLiteral("Gasthaus Grün & Co"));
    EXPECT_EQ(hit->value(QVXPhoneNumberLookupCityKey).toString(), QStringLiteral("Wien"));
    // A valid pattern without a match leaves its key out and does not spoil the rest of the hit.
    EXPECT_FALSE(hit->contains(QVXPhoneNumberLookupStreetKey));
    // A pattern that does not compile is logged and left out.
    EXPECT_FALSE(hit->contains(QVXPhoneNumberLookupPostalCodeKey));
    EXPECT_TRUE(log.contains(QStringLiteral("does not compile")));

    EXPECT_FALSE(DirectoryPageTemplates::matchPage(QStringLiteral("<p>Kein Eintrag</p>"), patternSets));
    const QVariantList broken = {QVariantMap{{QVXPhoneNumberLookupNamePatternKey, QStringLiteral("(unclosed")}}};
    // The page text equals the pattern character for character, so this shows that a name pattern
    // that does not compile counts as no match and is not searched for as plain text.
    EXPECT_FALSE(DirectoryPageTemplates::matchPage(QStringLiteral("(unclosed"), broken));
}
