/*
 * Checks the exact bytes the phone book writer makes of entry maps and, for values that are hard
 * to carry, that the reader gives the same values back. The entries go to
 * convertPhonebookFromArray without a frame, or a single slot goes to nodeForNumber, so everything
 * in the result is newly built. Codes have to lose their prefix, characters outside Latin-1 have
 * to become references, and a character XML forbids has to fail the whole document. The last test
 * leaves XML aside and checks the string helpers for prefixes directly. No state is shared between
 * the tests.
 */
#include "Parlovo/TR064/FritzXml.h"
#include "Parlovo/TR064/FritzXmlStringAdditions.h"
#include "Platform/Log.h"

#include <gtest/gtest.h>

namespace {

// A filled slot with all four keys, the codes empty unless given. Its prio is "1" because the
// writer puts "0" where a slot has none, so a prio that got lost on the way would show.
QVariantMap number(const QString &phoneNumber, const QString &speedDial = {}, const QString &vanity = {})
{
    return {{QVXPhoneBookPhoneNumberKey, phoneNumber},
            {QVXPhoneBookSpeedDialKey, speedDial},
            {QVXPhoneBookVanityKey, vanity},
            {QVXPhoneBookPrioKey, QStringLiteral("1")}};
}

TEST(FritzXmlWriter, AnEntryIsWrittenInTheOrderTheBoxImports)
{
    // A QVariantMap is sorted by its keys, not by the order written here, so the order of the
    // elements has to come from the writer.
    const QVariantMap entry{{QVXPhoneBookNameKey, QStringLiteral("Straße & Söhne")},
                            {QVXPhoneBookImportantKey, true},
                            {QVXPhonebookImageURLKey, QStringLiteral("/pic.jpg")},
                            {QVXPhonebookEmailKey, QStringLiteral("post@example.com")},
                            {QVXPhonebookRingVolumeKey, QStringLiteral("3")},
                            {QVXPhonebookModTimeKey, QStringLiteral("1394611200")},
                            {QVXPhoneBookLabelWork, number(QStringLiteral("0401112233"), QStringLiteral("**712"), QStringLiteral("**8STR"))},
                            {QVXPhoneBookLabelHome, QVariantMap()}};
    const Result<QByteArray> document = FritzXml::convertPhonebookFromArray({entry}, QStringLiteral("0"), QStringLiteral("Telefonbuch"));
    ASSERT_TRUE(document.ok());
    // The flag true becomes category 1, **712 becomes "12" and **8STR becomes "STR". The empty
    // home slot still gives an empty number, while the mobile slot, which the entry doesn't have,
    // gives none. With a ring volume set, an empty ringTone stands before it. The literal is split
    // after \xdf because the "e" would be taken as another hex digit.
    EXPECT_EQ(*document, QByteArray("<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>\n"
                                    "<phonebooks><phonebook owner=\"0\" name=\"Telefonbuch\"><contact>"
                                    "<category>1</category>"
                                    "<person><realName>Stra\xdf" "e &amp; S\xf6hne</realName><imageURL>/pic.jpg</imageURL></person>"
                                    "<telephony>"
                                    "<number type=\"work\" prio=\"1\" quickdial=\"12\" vanity=\"STR\">0401112233</number>"
                                    "<number type=\"home\" prio=\"0\" quickdial=\"\" vanity=\"\"/>"
                                    "</telephony>"
                                    "<services><email>post@example.com</email></services>"
                                    "<setup><ringTone/><ringVolume>3</ringVolume></setup>"
                                    "<mod_time>1394611200</mod_time>"
                                    "<uniqueid/>"
                                    "</contact></phonebook></phonebooks>"));
}

TEST(FritzXmlWriter, EmptySlotsStillGiveThreeNumbersAndMissingPartsStayEmpty)
{
    const QVariantMap entry{{QVXPhoneBookNameKey, QStringLiteral("Leer")},
                            {QVXPhoneBookLabelWork, QVariantMap()},
                            {QVXPhoneBookLabelMobile, QVariantMap()},
                            {QVXPhoneBookLabelHome, QVariantMap()}};
    const Result<QByteArray> document = FritzXml::convertPhonebookFromArray({entry}, QStringLiteral("1"), QStringLiteral("x"));
    ASSERT_TRUE(document.ok());
    // Parts without a value differ in what is left of them: services, setup and uniqueid stay as
    // empty elements, while imageURL and mod_time are left out. Without a ring volume there is no
    // ringTone either.
    EXPECT_TRUE(document->contains("<category>0</category><person><realName>Leer</realName></person><telephony>"
                                   "<number type=\"work\" prio=\"0\" quickdial=\"\" vanity=\"\"/>"
                                   "<number type=\"mobile\" prio=\"0\" quickdial=\"\" vanity=\"\"/>"
                                   "<number type=\"home\" prio=\"0\" quickdial=\"\" vanity=\"\"/>"
                                   "</telephony><services/><setup/><uniqueid/></contact>"));
}

TEST(FritzXmlWriter, CodesAreWrittenWithoutTheirPrefix)
{
    struct Case
    {
        const char *speedDial;
        const char *quickdial;
    };
    // The prefix is taken off as often as it leads: "**7**707" loses it twice and gives "07". A
    // bare "**7" leaves nothing, and "12" without a prefix stays as it is.
    const Case cases[] = {{"**712", "12"}, {"12", "12"}, {"**7**707", "07"}, {"**7", ""}, {"", ""}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.speedDial);
        // The slot holds nothing but the speed dial, so the prio falls back to "0" and the element
        // closes itself for want of a phone number.
        const std::optional<QByteArray> markup =
            FritzXml::nodeForNumber({{QVXPhoneBookSpeedDialKey, QString::fromLatin1(each.speedDial)}}, QVXPhoneBookLabelMobile, true);
        // An optional without a value is unequal to any byte array, so a number that was not
        // written fails here without being dereferenced.
        EXPECT_EQ(markup, "<number type=\"mobile\" prio=\"0\" quickdial=\"" + QByteArray(each.quickdial) + "\" vanity=\"\"/>");
    }
    // With false as the last argument both code attributes are left out, even though this slot has
    // the speed dial **712.
    EXPECT_EQ(FritzXml::nodeForNumber(number(QStringLiteral("030"), QStringLiteral("**712")), QVXPhoneBookLabelHome, false),
              QByteArray("<number type=\"home\" prio=\"1\">030</number>"));
}

TEST(FritzXmlWriter, ImportantAcceptsTheFlagsAnEditorStores)
{
    // The flag may arrive as a bool, a number or a string, and "YES" counts as set. An empty
    // QVariant counts as not important.
    for (const auto &[value, category] : {std::pair{QVariant(true), "1"}, std::pair{QVariant(1), "1"},
                                          std::pair{QVariant(QStringLiteral("1")), "1"}, std::pair{QVariant(QStringLiteral("YES")), "1"},
                                          std::pair{QVariant(false), "0"}, std::pair{QVariant(0), "0"},
                                          std::pair{QVariant(QStringLiteral("0")), "0"}, std::pair{QVariant(), "0"}}) {
        SCOPED_TRACE(value.toString().toStdString());
        // The entry has neither name nor slots, and the book's name is empty. Both are allowed;
        // the category is written all the same.
        const Result<QByteArray> document =
            FritzXml::convertPhonebookFromArray({QVariantMap{{QVXPhoneBookImportantKey, value}}}, QStringLiteral("0"), QString());
        ASSERT_TRUE(document.ok());
        EXPECT_TRUE(document->contains("<category>" + QByteArray(category) + "</category>"));
    }
}

TEST(FritzXmlWriter, CharactersOutsideLatin1SurviveTheRoundTripAsReferences)
{
    // The first entry fits into Latin-1 and the second does not, so the same document holds both
    // plain bytes and references.
    const QVariantList entries{
        QVariantMap{{QVXPhoneBookNameKey, QStringLiteral("Jürgen Müller")}, {QVXPhoneBookImportantKey, 1},
                    {QVXPhoneBookLabelHome, number(QStringLiteral("0301234567"), QStringLiteral("**701"), QStringLiteral("**8JUERGEN"))},
                    {QVXPhoneBookLabelWork, QVariantMap()}, {QVXPhoneBookLabelMobile, QVariantMap()}},
        QVariantMap{{QVXPhoneBookNameKey, QStringLiteral("Café „Zur Post“ € 🎉")},
                    {QVXPhonebookEmailKey, QStringLiteral("kaffee@example.com")},
                    {QVXPhoneBookLabelMobile, number(QStringLiteral("+49 160 998877"))},
                    {QVXPhoneBookLabelWork, QVariantMap()}, {QVXPhoneBookLabelHome, QVariantMap()}},
    };
    const Result<QByteArray> document = FritzXml::convertPhonebookFromArray(entries, QStringLiteral("0"), QStringLiteral("Grüße €"));
    ASSERT_TRUE(document.ok());
    // The rule holds for attributes as well: ü and ß are single bytes, and the euro sign becomes a
    // reference.
    EXPECT_TRUE(document->contains("name=\"Gr\xfc\xdf" "e &#8364;\""));
    // The last character takes two UTF-16 units in a QString but has to become one reference,
    // 127881. A reference to either half would not be valid XML.
    EXPECT_TRUE(document->contains("Caf\xe9 &#8222;Zur Post&#8220; &#8364; &#127881;"));

    const Result<QVariantList> read = FritzXml::convertPhonebookFromXml(*document);
    ASSERT_TRUE(read.ok()) << qPrintable(read.error().toString());
    ASSERT_EQ(read->size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QVariantMap written = entries[i].toMap();
        const QVariantMap back = read->at(i).toMap();
        EXPECT_EQ(back.value(QVXPhoneBookNameKey), written.value(QVXPhoneBookNameKey));
        // The reader puts the name of the book into every entry.
        EXPECT_EQ(back.value(QVXPhonebookPhonebookNameKey), QStringLiteral("Grüße €"));
        // The entries went in without this key. The reader numbers them by their position, from
        // "0".
        EXPECT_EQ(back.value(QVXPhoneBookFritzIDKey), QString::number(i));
        for (const QString &label : {QVXPhoneBookLabelHome, QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile}) {
            const QVariantMap slot = back.value(label).toMap();
            // Both sides are turned into strings because the empty slots went in without a phone
            // number; absent and empty then compare equal.
            EXPECT_EQ(slot.value(QVXPhoneBookPhoneNumberKey).toString(),
                      written.value(label).toMap().value(QVXPhoneBookPhoneNumberKey).toString()) << qPrintable(label);
        }
    }
    // Written as "01", the speed dial gets its prefix back on reading, and so does the vanity code
    // below.
    EXPECT_EQ(read->at(0).toMap().value(QVXPhoneBookLabelHome).toMap().value(QVXPhoneBookSpeedDialKey), QStringLiteral("**701"));
    EXPECT_EQ(read->at(0).toMap().value(QVXPhoneBookLabelHome).toMap().value(QVXPhoneBookVanityKey), QStringLiteral("**8JUERGEN"));
    EXPECT_EQ(read->at(0).toMap().value(QVXPhoneBookImportantKey), 1);
    EXPECT_EQ(read->at(1).toMap().value(QVXPhonebookEmailKey), QStringLiteral("kaffee@example.com"));
}

TEST(FritzXmlWriter, CarriageReturnsInValuesSurviveTheRoundTrip)
{
    // A reader turns a raw CR, and CR LF, into a line feed, so they travel as references.
    const QString name = QStringLiteral("Zeile\reins\r\nzwei\n\r");
    // The name covers a CR alone, one before a line feed and one after it. The e-mail address, the
    // phone number and the book's name, which is an attribute, take the other ways a value is
    // written.
    const QVariantList entries{QVariantMap{{QVXPhoneBookNameKey, name},
                                           {QVXPhonebookEmailKey, QStringLiteral("a\r@example.com")},
                                           {QVXPhoneBookLabelHome, number(QStringLiteral("030\r1"))},
                                           {QVXPhoneBookLabelWork, QVariantMap()}, {QVXPhoneBookLabelMobile, QVariantMap()}}};
    const Result<QByteArray> document = FritzXml::convertPhonebookFromArray(entries, QStringLiteral("0"), QStringLiteral("Buch\r"));
    ASSERT_TRUE(document.ok());
    // Searching the whole document covers the attribute and all the elements at once.
    EXPECT_FALSE(document->contains('\r'));
    // Only the CR is replaced; line feeds stay raw. So CR LF becomes "&#13;" and a line feed,
    // which a reader no longer joins into one.
    EXPECT_TRUE(document->contains("<realName>Zeile&#13;eins&#13;\nzwei\n&#13;</realName>"));

    const Result<QVariantList> read = FritzXml::convertPhonebookFromXml(*document);
    ASSERT_TRUE(read.ok()) << qPrintable(read.error().toString());
    ASSERT_EQ(read->size(), 1);
    const QVariantMap back = read->first().toMap();
    EXPECT_EQ(back.value(QVXPhoneBookNameKey).toString(), name);
    EXPECT_EQ(back.value(QVXPhonebookEmailKey).toString(), QStringLiteral("a\r@example.com"));
    EXPECT_EQ(back.value(QVXPhoneBookLabelHome).toMap().value(QVXPhoneBookPhoneNumberKey).toString(), QStringLiteral("030\r1"));
    EXPECT_EQ(back.value(QVXPhonebookPhonebookNameKey).toString(), QStringLiteral("Buch\r"));
}

TEST(FritzXmlWriter, AValueXmlCannotCarryFailsAndGivesTheEntrysPosition)
{
    // The good entry stands first, so the message has to count from 1 and name the second place.
    // U+0001 is not allowed in XML 1.0 even as a reference, so unlike a CR it can't be carried at
    // all.
    const QVariantList entries{QVariantMap{{QVXPhoneBookNameKey, QStringLiteral("Gut")}},
                               QVariantMap{{QVXPhoneBookNameKey, QStringLiteral("Schlecht")},
                                           {QVXPhoneBookLabelHome, number(QStringLiteral("030\x01"))}}};
    // The capture has to exist before the conversion to see what that logs.
    Log::Capture log;
    const Result<QByteArray> document = FritzXml::convertPhonebookFromArray(entries, QStringLiteral("0"), QStringLiteral("x"));
    ASSERT_FALSE(document.ok());
    EXPECT_EQ(document.error().code(), QVXFritzXmlErrorNotWritable);
    EXPECT_TRUE(document.error().localizedDescription().contains(QLatin1String("The entry 2 of 2")));
    // Neither the error, which is logged, nor the log names the contact.
    EXPECT_FALSE(document.error().localizedDescription().contains(QLatin1String("Schlecht")));
    // This also proves that something was logged. With an empty log the loop below would pass
    // without checking a line.
    EXPECT_TRUE(log.contains(QStringLiteral("The entry 2 of 2")));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("Schlecht"))) << qPrintable(line);

    // U+DC00 is half of a surrogate pair and no character by itself. The book's name is checked
    // even when there are no entries.
    const Result<QByteArray> badName = FritzXml::convertPhonebookFromArray({}, QStringLiteral("0"), QString(QChar(0xDC00)));
    ASSERT_FALSE(badName.ok());
    EXPECT_EQ(badName.error().code(), QVXFritzXmlErrorNotWritable);
}

TEST(FritzXmlStringAdditions, PrefixesAreRemovedAsOftenAsTheyLeadOrExchangedOnce)
{
    using namespace FritzXmlStringAdditions;
    // One pass gives "**712", the next "12". The cases after it show that a prefix further in the
    // string is left alone and that a string may be used up entirely.
    EXPECT_EQ(stringByRemovingPrefix(QStringLiteral("**7**712"), QStringLiteral("**7")), QStringLiteral("12"));
    EXPECT_EQ(stringByRemovingPrefix(QStringLiteral("12**7"), QStringLiteral("**7")), QStringLiteral("12**7"));
    EXPECT_EQ(stringByRemovingPrefix(QStringLiteral("**7"), QStringLiteral("**7")), QString());
    // An empty prefix leads every string, so removing it repeatedly would never come to an end.
    // The string has to come back unchanged.
    EXPECT_EQ(stringByRemovingPrefix(QStringLiteral("abc"), QString()), QStringLiteral("abc"));
    EXPECT_EQ(stringByExchangingPrefix(QStringLiteral("SIP: 123"), QStringLiteral("SIP:"), QStringLiteral("Internet:")),
              QStringLiteral("Internet: 123"));
    // Unlike removal, the exchange happens once: the second "SIP:" stays. A string without the
    // prefix comes back as it was.
    EXPECT_EQ(stringByExchangingPrefix(QStringLiteral("SIP:SIP:1"), QStringLiteral("SIP:"), QStringLiteral("X:")),
              QStringLiteral("X:SIP:1"));
    EXPECT_EQ(stringByExchangingPrefix(QStringLiteral("030"), QStringLiteral("SIP:"), QStringLiteral("X:")), QStringLiteral("030"));
}

} // namespace
