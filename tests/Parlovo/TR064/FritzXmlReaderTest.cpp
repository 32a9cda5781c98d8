/*
 * Checks how FritzXml turns phone book and calls list documents into lists of QVariantMap records,
 * one for each contact or call. Documents come from test data files or are written inline, and
 * pass through one of the two converters, whose Result holds either the list or an error. Small
 * helpers build the expected maps, so whole records can be compared and a surplus key fails as
 * much as a missing one. Where the log matters, a Log::Capture has to exist before the conversion
 * runs.
 */
#include "Parlovo/TR064/FritzXml.h"
#include "Platform/Log.h"
#include "tests/Parlovo/TR064/FritzXmlTestData.h"

#include <gtest/gtest.h>

namespace {

using FritzXmlTestData::testData;

// The folder is put before the name here: "phonebook-0.xml" is asked for as
// "tr064/phonebook-0.xml".
QByteArray boxDocument(const char *box, const char *name)
{
    // The text behind qPrintable() lives only until the end of this full expression, so it must
    // not be moved into a pointer variable first.
    return FritzXmlTestData::boxFile(box, qPrintable(QStringLiteral("tr064/") + QLatin1String(name)));
}

// A record without the contact kept as it came.
QVariantMap withoutSource(QVariantMap record)
{
    // The source is checked by type only and then removed, so that the rest can be compared with a
    // plain map. The record is a copy, and the caller's stays whole.
    EXPECT_TRUE(record.value(QVXPhonebookContactSourceKey).canConvert<FritzXmlContactSource>());
    record.remove(QVXPhonebookContactSourceKey);
    return record;
}

// Leaving out speedDial or vanity leaves out its key, while "" stores an empty string. The two are
// different maps: slot("0307654321", "0") has two keys, slot("01712345678", "0", "", "") has four.
QVariantMap slot(const char *phoneNumber, const char *prio, std::optional<const char *> speedDial = std::nullopt,
                 std::optional<const char *> vanity = std::nullopt)
{
    QVariantMap map{{QVXPhoneBookPhoneNumberKey, QString::fromUtf8(phoneNumber)}, {QVXPhoneBookPrioKey, QString::fromUtf8(prio)}};
    if (speedDial)
        map.insert(QVXPhoneBookSpeedDialKey, QString::fromUtf8(*speedDial));
    if (vanity)
        map.insert(QVXPhoneBookVanityKey, QString::fromUtf8(*vanity));
    return map;
}

TEST(FritzXmlPhoneBook, ANewFormatPhoneBookGivesOneRecordPerContact)
{
    Log::Capture log;
    const Result<QVariantList> entries = FritzXml::convertPhonebookFromXml(boxDocument("tr064", "phonebook-0.xml"));
    ASSERT_TRUE(entries.ok()) << qPrintable(entries.error().toString());
    // Must stop the test on a wrong count, as the lines below reach for entries 0 to 3.
    ASSERT_EQ(entries->size(), 4);

    // The Fritz ID is the contact's place in its phone book, counted from zero, and is separate
    // from the unique ID: this record has 0 and 1. Both are strings, whereas the important mark is
    // a number and the labels mark a bool.
    EXPECT_EQ(withoutSource(entries->at(0).toMap()),
              (QVariantMap{{QVXPhoneBookFritzIDKey, QStringLiteral("0")},
                           {QVXPhoneBookHasLabelsKey, true},
                           {QVXPhonebookPhonebookNameKey, QStringLiteral("Telefonbuch")},
                           {QVXPhoneBookImportantKey, 1},
                           {QVXPhoneBookNameKey, QStringLiteral("Jürgen Müller")},
                           {QVXPhonebookImageURLKey, QStringLiteral("/download.lua?path=/var/media/ftp/FRITZ/fonpix/1.jpg")},
                           {QVXPhonebookUniqueIdKey, QStringLiteral("1")},
                           {QVXPhonebookEmailKey, QStringLiteral("juergen@example.com")},
                           {QVXPhonebookRingToneKey, QStringLiteral("2")},
                           {QVXPhonebookRingVolumeKey, QStringLiteral("3")},
                           {QVXPhonebookModTimeKey, QStringLiteral("1394611200")},
                           {QVXPhoneBookLabelHome, slot("0301234567", "1", "**701", "**8JUERGEN")},
                           {QVXPhoneBookLabelMobile, slot("01712345678", "0", "", "")},
                           {QVXPhoneBookLabelWork, slot("0307654321", "0")}}));

    // A fax number has no slot; a short quick dial gets its prefix.
    const QVariantMap practice = entries->at(1).toMap();
    EXPECT_EQ(practice.value(QVXPhoneBookFritzIDKey), QStringLiteral("1"));
    EXPECT_EQ(practice.value(QVXPhoneBookNameKey), QStringLiteral("Ærzte-Zentrum Süd"));
    EXPECT_EQ(practice.value(QVXPhoneBookLabelWork).toMap(), slot("0897766554", "1", "**707", ""));
    // value() on a missing key converts to an empty map, so this accepts an absent slot as well as
    // an empty one.
    EXPECT_EQ(practice.value(QVXPhoneBookLabelHome).toMap(), QVariantMap());
    // Without a ring tone the key itself is absent; an empty string would not do.
    EXPECT_FALSE(practice.contains(QVXPhonebookRingToneKey));

    // The first number of a type fills the slot, with its own speed dial; repeated prefixes count once.
    const QVariantMap cafe = entries->at(2).toMap();
    EXPECT_EQ(cafe.value(QVXPhoneBookNameKey), QStringLiteral("Café „Zur Post“ €"));
    EXPECT_EQ(cafe.value(QVXPhoneBookLabelMobile).toMap(), slot("01609988776", "1", "**708", ""));

    // An empty category counts as 0; an internal number fills no slot.
    const QVariantMap internal = entries->at(3).toMap();
    EXPECT_EQ(internal.value(QVXPhoneBookImportantKey), 0);
    for (const QString &label : {QVXPhoneBookLabelHome, QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile})
        EXPECT_EQ(internal.value(label).toMap(), QVariantMap());

    // Compares the complete log, so order counts and any further line fails. Unknown elements are
    // only noted, and the conversion still succeeds.
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("<FritzXml Info> unknown element: timestamp Phonebook"),
                                        QStringLiteral("<FritzXml Info> unknown element: features Phonebook")}));
}

TEST(FritzXmlPhoneBook, AnOldFormatLatin1ExportIsReadInItsOwnEncoding)
{
    const Result<QVariantList> entries = FritzXml::convertPhonebookFromXml(testData("phonebook-old.xml"));
    ASSERT_TRUE(entries.ok()) << qPrintable(entries.error().toString());
    ASSERT_EQ(entries->size(), 2);
    const QVariantMap first = entries->at(0).toMap();
    // Bytes read in the wrong encoding would turn the umlauts here, and the ß below, into other
    // characters.
    EXPECT_EQ(first.value(QVXPhoneBookNameKey), QStringLiteral("Müller, Jürgen"));
    EXPECT_EQ(first.value(QVXPhoneBookLabelHome).toMap(), slot("0301234567", "1", "**707", ""));
    // A slot with an empty number is still a slot with all four keys, unlike the empty map
    // expected where a contact has none.
    EXPECT_EQ(first.value(QVXPhoneBookLabelMobile).toMap(), slot("", "0", "", ""));
    const QVariantMap second = entries->at(1).toMap();
    EXPECT_EQ(second.value(QVXPhoneBookNameKey), QStringLiteral("Straße & Söhne"));
    EXPECT_EQ(second.value(QVXPhoneBookImportantKey), 1);
    EXPECT_EQ(second.value(QVXPhoneBookLabelWork).toMap(), slot("0401112233", "1", "**712", "**8STRASSE"));
    EXPECT_FALSE(second.contains(QVXPhonebookModTimeKey));
}

TEST(FritzXmlPhoneBook, EachPhoneBookOfADocumentCountsItsContactsFromZero)
{
    // Three phone books with 2, 1 and 0 contacts, the second without a name. The result is one
    // flat list of three records in document order.
    const QByteArray document = "<phonebooks><phonebook name=\"A\"><contact><person><realName>a1</realName></person></contact>"
                                "<contact><person><realName>a2</realName></person></contact></phonebook>"
                                "<phonebook><contact><person><realName>b1</realName></person></contact></phonebook>"
                                "<phonebook name=\"Leer\"/></phonebooks>";
    const Result<QVariantList> entries = FritzXml::convertPhonebookFromXml(document);
    ASSERT_TRUE(entries.ok());
    ASSERT_EQ(entries->size(), 3);
    EXPECT_EQ(entries->at(1).toMap().value(QVXPhoneBookFritzIDKey), QStringLiteral("1"));
    EXPECT_EQ(entries->at(1).toMap().value(QVXPhonebookPhonebookNameKey), QStringLiteral("A"));
    // The count starts again with each phone book: b1 is third in the list but has ID 0.
    EXPECT_EQ(entries->at(2).toMap().value(QVXPhoneBookFritzIDKey), QStringLiteral("0"));
    // A phone book without a name gives its records no name key, and the name "A" of the one
    // before must not leak into them.
    EXPECT_FALSE(entries->at(2).toMap().contains(QVXPhonebookPhonebookNameKey));

    // An empty phone book is a success with an empty list, which callers can tell apart from a
    // failed conversion.
    const Result<QVariantList> empty = FritzXml::convertPhonebookFromXml("<phonebooks><phonebook name=\"x\"/></phonebooks>");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->isEmpty());
}

TEST(FritzXmlDocuments, ACutOrForeignDocumentIsAnErrorNeverAShortList)
{
    struct Case
    {
        const char *what;
        QByteArray document;
        bool phoneBook;
        int code;
    };
    // Input that is not one complete XML document gives the parse error, and that includes no
    // bytes at all and a second root after a complete call. The wrong document error is for the
    // other converter's kind of list, an error page, or a document that declares its own entities,
    // even though that one has the right root and a contact.
    const Case cases[] = {
        {"a phone book cut short", boxDocument("tr064faults", "phonebook-truncated.xml"), true, QVXFritzXmlErrorParse},
        {"a calls list cut short", testData("calllist-truncated.xml"), false, QVXFritzXmlErrorParse},
        {"an error page as phone book", boxDocument("tr064faults", "error.xhtml"), true, QVXFritzXmlErrorWrongDocument},
        {"a calls list as phone book", testData("calllist-old.xml"), true, QVXFritzXmlErrorWrongDocument},
        {"a phone book as calls list", testData("phonebook-old.xml"), false, QVXFritzXmlErrorWrongDocument},
        {"nothing", QByteArray(), true, QVXFritzXmlErrorParse},
        {"trailing garbage", "<root><Call><Type>1</Type></Call></root><root/>", false, QVXFritzXmlErrorParse},
        {"a document of its own entities", "<!DOCTYPE phonebooks [<!ENTITY x \"boom\">]><phonebooks><phonebook>"
                                           "<contact><person><realName>&x;</realName></person></contact></phonebook></phonebooks>",
         true, QVXFritzXmlErrorWrongDocument},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        Log::Capture log;
        // The two converters share a result type, so one table serves both and the phoneBook flag
        // picks between them.
        const Result<QVariantList> records = each.phoneBook ? FritzXml::convertPhonebookFromXml(each.document)
                                                            : FritzXml::convertCallsListFromXml(each.document);
        // error() is read below, so a result that succeeded has to end the test here.
        ASSERT_FALSE(records.ok());
        EXPECT_EQ(records.error().domain(), QVXFritzXmlErrorDomain);
        EXPECT_EQ(records.error().code(), each.code);
        EXPECT_TRUE(log.contains(QStringLiteral("ERROR <FritzXml> convert"))) << qPrintable(log.lines().join(u'\n'));
    }
}

// Builds the full record of a call. The name is expected under two keys, the plain and the lean
// one, and remote and local are already sorted by role, whatever the direction of the call.
QVariantMap call(const char *type, const char *date, const char *name, const char *remote, const char *extension,
                 const char *local, const char *duration)
{
    return {{QVXCallsListTypeKey, QString::fromUtf8(type)},           {QVXCallsListDateKey, QString::fromUtf8(date)},
            {QVXCallsListNameKey, QString::fromUtf8(name)},           {QVXCallsListLeanNameKey, QString::fromUtf8(name)},
            {QVXCallsListPhoneNumberKey, QString::fromUtf8(remote)},  {QVXCallsListExtensionKey, QString::fromUtf8(extension)},
            {QVXCallsListOwnPhoneNumberKey, QString::fromUtf8(local)}, {QVXCallsListDurationKey, QString::fromUtf8(duration)}};
}

TEST(FritzXmlCallsList, EachCallNamesItsRemoteAndItsOwnNumberByDirection)
{
    Log::Capture log;
    const Result<QVariantList> calls = FritzXml::convertCallsListFromXml(boxDocument("tr064", "calllist.xml"));
    ASSERT_TRUE(calls.ok()) << qPrintable(calls.error().toString());
    ASSERT_EQ(calls->size(), 5);
    // The own number keeps the text in front of it, such as "Internet: " or "SIP: ". The third
    // call has a bare number, so readers of this key must cope with both forms.
    EXPECT_EQ(calls->at(0).toMap(), call("1", "12.03.14 14:03", "Jürgen Müller", "01712345678", "Mobilteil 1",
                                         "Internet: 40999888", "0:05"));
    EXPECT_EQ(calls->at(1).toMap(), call("3", "12.03.14 11:47", "Ærzte-Zentrum Süd", "0897766554", "Küche",
                                         "SIP: 40999889", "0:12"));
    EXPECT_EQ(calls->at(2).toMap().value(QVXCallsListOwnPhoneNumberKey), QStringLiteral("30123456"));
    // The type stays a string and may have more than one digit.
    EXPECT_EQ(calls->at(4).toMap().value(QVXCallsListTypeKey), QStringLiteral("10"));
    // Repeated for every call, logged once.
    EXPECT_EQ(log.lines(), (QStringList{QStringLiteral("<FritzXml Info> unknown element: timestamp CallsList"),
                                        QStringLiteral("<FritzXml Info> unknown element: CalledNumber CallsList"),
                                        QStringLiteral("<FritzXml Info> unknown element: CallerNumber CallsList")}));
}

TEST(FritzXmlCallsList, AnOldFormatCallsListIsReadAsWell)
{
    const Result<QVariantList> calls = FritzXml::convertCallsListFromXml(testData("calllist-old.xml"));
    ASSERT_TRUE(calls.ok()) << qPrintable(calls.error().toString());
    ASSERT_EQ(calls->size(), 2);
    // Uses the same call() maps as the test above, so records from an old list must have the same
    // eight keys, and code that reads them need not know the format.
    EXPECT_EQ(calls->at(0).toMap(), call("3", "01.02.12 10:15", "Straße & Söhne", "0401112233", "ISDN-Telefon",
                                         "30123456", "1:02"));
    EXPECT_EQ(calls->at(1).toMap(), call("1", "31.01.12 18:40", "Müller, Jürgen", "0301234567", "Fon 1",
                                         "30123456", "0:03"));
}

} // namespace
