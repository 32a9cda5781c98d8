// A phone book read from the box and written back holds what the box holds:
// what the entries do not show is written as it came, and an edit changes
// only the edited values.
#include "Parlovo/TR064/FritzXml.h"
#include "tests/Parlovo/TR064/FritzXmlTestData.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

using FritzXmlTestData::testData;

// The document as XML sees it: elements with their attributes in order, text
// and comments; blank text between elements and the declaration do not count.
QStringList asXml(const QByteArray &document)
{
    // Each event is a tagged string such as "text:Neu", "comment:..." or "</person>", so that a
    // failed comparison prints readable lines and an element can't be mistaken for text.
    QStringList events;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            QString start = u'<' + reader.qualifiedName().toString();
            // Attributes stay in document order with their references resolved. Swapped attributes
            // therefore count as a difference, while the kind of quotes or a character written as
            // a reference does not.
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                start += u' ' + attribute.qualifiedName().toString() + QStringLiteral("=\"") + attribute.value().toString() + u'"';
            events.append(start + u'>');
        } else if (reader.isEndElement()) {
            // The reader reports an end for an empty element too, so <uniqueid/> and
            // <uniqueid></uniqueid> give the same two events.
            events.append(QStringLiteral("</") + reader.qualifiedName().toString() + u'>');
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            // Adjacent text (a reference splits it) is one text.
            const QString text = reader.text().toString();
            if (!events.isEmpty() && events.last().startsWith(QLatin1String("text:")))
                events.last() += text;
            else
                events.append(QStringLiteral("text:") + text);
        } else if (reader.isComment()) {
            events.append(QStringLiteral("comment:") + reader.text().toString());
        }
    }
    // The loop also ends at a parse error. Without this check two broken documents could compare
    // equal on the events before the break.
    EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
    return events;
}

// What one reading gives. The two parts stay together because writing needs both: the tests edit
// the entries, and the frame goes back as it was read.
struct Book
{
    QVariantList entries;
    FritzXmlPhoneBookFrame frame;
};

Book readBook(const QByteArray &document)
{
    Result<FritzXml::PhoneBookDocument> read = FritzXml::readPhonebookDocument(document);
    // The ASSERT macros return without a value and can't be used in a function that returns a
    // Book. The failure is recorded here and the next lines leave before a failed result is used.
    EXPECT_TRUE(read.ok()) << qPrintable(read.error().toString());
    if (!read.ok())
        return {};
    // A document that was read without a frame goes on with a default one.
    return {read->entries, read->frame.value_or(FritzXmlPhoneBookFrame())};
}

QByteArray write(const Book &book)
{
    // The owner and name passed here give way to those of a frame that was read: a book with
    // owner="1" comes back with "1" although "0" is passed, and one named "x" keeps that name.
    const Result<QByteArray> written =
        FritzXml::convertPhonebookFromArray(book.entries, QStringLiteral("0"), QStringLiteral("Telefonbuch"), book.frame);
    EXPECT_TRUE(written.ok()) << qPrintable(written.error().toString());
    return written.ok() ? *written : QByteArray();
}

QVariantMap slotOf(const QVariantList &entries, int entry, const QString &slot)
{
    // The entry must exist, since at() does not check the index for the caller. A slot the entry
    // lacks comes back as an empty map.
    return entries.at(entry).toMap().value(slot).toMap();
}

void setSlotValue(Book &book, int entry, const QString &slot, const QString &key, const QString &value)
{
    // Maps taken out of a QVariant are copies, so the change has to be put back at both levels,
    // the slot into the record and the record into the list. Without that the edit would be lost.
    // Other keys of the slot, such as the prio, stay.
    QVariantMap record = book.entries.at(entry).toMap();
    QVariantMap values = record.value(slot).toMap();
    values.insert(key, value);
    record.insert(slot, values);
    book.entries.replace(entry, record);
}

void setValue(Book &book, int entry, const QString &key, const QVariant &value)
{
    QVariantMap record = book.entries.at(entry).toMap();
    record.insert(key, value);
    book.entries.replace(entry, record);
}

// A record as the writer treats it: no kept contact, importance as a number,
// a number's missing prio, speed dial and vanity as a new number gets them.
QVariantMap comparable(QVariantMap record)
{
    // An edited entry still carries the contact it was first read with, while the entry read again
    // carries the one just written, so the two can't be compared.
    record.remove(QVXPhonebookContactSourceKey);
    // The edits below set the importance as true or false and the reader gives 1 or 0, so both
    // sides are brought to the number.
    if (record.value(QVXPhoneBookImportantKey).typeId() == QMetaType::Bool)
        record.insert(QVXPhoneBookImportantKey, record.value(QVXPhoneBookImportantKey).toBool() ? 1 : 0);
    for (const QString &label : {QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile, QVXPhoneBookLabelHome}) {
        QVariantMap slot = record.value(label).toMap();
        // An absent or empty slot stays as it is. Filling in defaults here would turn it into a
        // number.
        if (slot.isEmpty())
            continue;
        // A slot that an edit made with only a phone number gets prio "0" and an empty speed dial
        // and vanity, which is what the reader finds in the number written for it.
        if (!slot.contains(QVXPhoneBookPrioKey))
            slot.insert(QVXPhoneBookPrioKey, QStringLiteral("0"));
        for (const QString &key : {QVXPhoneBookSpeedDialKey, QVXPhoneBookVanityKey})
            slot.insert(key, slot.value(key).toString());
        record.insert(label, slot);
    }
    return record;
}

// The events of `after` that differ from `before`, as "-old" and "+new".
QStringList differences(const QStringList &before, const QStringList &after)
{
    // The equal events at the start and at the end are cut off, and what is left between them is
    // the change. For a, b, c against a, x, c both head and tail are 1, which leaves "-b" and
    // "+x". Two edits far apart would also list the unchanged events between them.
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    // The tail may not reach into the head. For a against a, a the head is 1 and nothing is left
    // for the tail, so "+a" is reported; an overlapping tail would hide the added event.
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    QStringList changed;
    for (qsizetype i = head; i < before.size() - tail; ++i)
        changed.append(u'-' + before[i]);
    for (qsizetype i = head; i < after.size() - tail; ++i)
        changed.append(u'+' + after[i]);
    return changed;
}

TEST(FritzXmlRoundTrip, AnUneditedBookIsWrittenBackAsTheBoxSentIt)
{
    const char *const fixtures[] = {"phonebook-lossless.xml", "phonebook-old.xml"};
    for (const char *name : fixtures) {
        SCOPED_TRACE(name);
        const QByteArray document = testData(name);
        const QByteArray written = write(readBook(document));
        // The declaration is compared as bytes because asXml leaves it out.
        EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>"));
        EXPECT_EQ(asXml(written), asXml(document));
    }
    for (const auto &[box, path] : {std::pair{"tr064", "tr064/phonebook-0.xml"}, std::pair{"phonebook-tr064", "phonebook/0.xml"},
                                    std::pair{"phonebook-tr064", "phonebook/1.xml"}}) {
        SCOPED_TRACE(path);
        const QByteArray document = FritzXmlTestData::boxFile(box, path);
        EXPECT_EQ(asXml(write(readBook(document))), asXml(document));
    }
}

TEST(FritzXmlRoundTrip, TheEntriesShowTheFirstNumberOfEachTypeWithItsOwnSpeedDial)
{
    const Book book = readBook(testData("phonebook-lossless.xml"));
    ASSERT_EQ(book.entries.size(), 3);
    // The whole map is compared, so an additional key would fail as well. The document's quickdial
    // "03" shows as **703, but an empty vanity stays empty and does not become a bare prefix.
    EXPECT_EQ(slotOf(book.entries, 0, QVXPhoneBookLabelMobile),
              (QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("01712345678")},
                           {QVXPhoneBookPrioKey, QStringLiteral("0")},
                           {QVXPhoneBookSpeedDialKey, QStringLiteral("**703")},
                           {QVXPhoneBookVanityKey, QString()}}));
    EXPECT_EQ(book.entries.at(0).toMap().value(QVXPhonebookEmailKey), QStringLiteral("juergen@example.com"));
    EXPECT_EQ(slotOf(book.entries, 0, QVXPhoneBookLabelWork).value(QVXPhoneBookPhoneNumberKey), QStringLiteral("0307654321"));
    // The second mobile number's speed dial, which no slot shows, is known to be taken.
    const FritzXmlContactSource source = book.entries.at(0).toMap().value(QVXPhonebookContactSourceKey).value<FritzXmlContactSource>();
    ASSERT_FALSE(source.isNull());
    // The list holds only the code out of sight. The first mobile number's **703 is not in it
    // because the slot shows that one.
    EXPECT_EQ(source.data().keptSpeedDials, QStringList{QStringLiteral("**708")});
    EXPECT_TRUE(source.data().keptVanities.isEmpty());
    EXPECT_EQ(book.entries.at(1).toMap().value(QVXPhoneBookNameKey), QStringLiteral("Ærzte & Söhne „Süd“"));
    // This contact's category element is empty, which reads as 0.
    EXPECT_EQ(book.entries.at(2).toMap().value(QVXPhoneBookImportantKey), 0);
}

TEST(FritzXmlRoundTrip, AnEditChangesOnlyTheEditedValue)
{
    const QByteArray document = testData("phonebook-lossless.xml");
    const QStringList original = asXml(document);
    // One edit and its whole effect on the document. The changed events stand in the order
    // differences() gives them, the removed ones first.
    struct Case
    {
        const char *what;
        std::function<void(Book &)> edit;
        QStringList changed;
    };
    // A start tag is one event, so a changed attribute shows as the old tag and the new one. Slot
    // values lose their prefix on the way: **704 becomes quickdial="04" and **8ARZT becomes
    // vanity="ARZT". A number keeps its id, and one that had neither quickdial nor vanity gains
    // only the attribute that was set. An added number has no id and gets both attributes, empty.
    // An empty category gains just a text, since its tags were there already.
    const Case cases[] = {
        {"the first mobile number, whose speed dial stays with it",
         [](Book &book) { setSlotValue(book, 0, QVXPhoneBookLabelMobile, QVXPhoneBookPhoneNumberKey, QStringLiteral("01710000000")); },
         {QStringLiteral("-text:01712345678"), QStringLiteral("+text:01710000000")}},
        {"a speed dial",
         [](Book &book) { setSlotValue(book, 0, QVXPhoneBookLabelMobile, QVXPhoneBookSpeedDialKey, QStringLiteral("**704")); },
         {QStringLiteral("-<number type=\"mobile\" prio=\"0\" id=\"1\" quickdial=\"03\" vanity=\"\">"),
          QStringLiteral("+<number type=\"mobile\" prio=\"0\" id=\"1\" quickdial=\"04\" vanity=\"\">")}},
        {"a speed dial the number did not have",
         [](Book &book) { setSlotValue(book, 0, QVXPhoneBookLabelWork, QVXPhoneBookSpeedDialKey, QStringLiteral("**709")); },
         {QStringLiteral("-<number type=\"work\" prio=\"0\" id=\"3\">"),
          QStringLiteral("+<number type=\"work\" prio=\"0\" id=\"3\" quickdial=\"09\">")}},
        {"a value in single quotes",
         [](Book &book) { setSlotValue(book, 1, QVXPhoneBookLabelWork, QVXPhoneBookVanityKey, QStringLiteral("**8ARZT")); },
         {QStringLiteral("-<number type=\"work\" prio=\"1\" id=\"0\" quickdial=\"07\" vanity=\"\">"),
          QStringLiteral("+<number type=\"work\" prio=\"1\" id=\"0\" quickdial=\"07\" vanity=\"ARZT\">")}},
        {"the name",
         [](Book &book) { setValue(book, 1, QVXPhoneBookNameKey, QStringLiteral("Ärzte <Nord> & Co")); },
         {QStringLiteral("-text:Ærzte & Söhne „Süd“"), QStringLiteral("+text:Ärzte <Nord> & Co")}},
        {"the importance",
         [](Book &book) { setValue(book, 0, QVXPhoneBookImportantKey, false); },
         {QStringLiteral("-text:1"), QStringLiteral("+text:0")}},
        {"the importance of an empty category",
         [](Book &book) { setValue(book, 2, QVXPhoneBookImportantKey, true); },
         {QStringLiteral("+text:1")}},
        {"a number of a type the contact lacked",
         [](Book &book) { setSlotValue(book, 2, QVXPhoneBookLabelHome, QVXPhoneBookPhoneNumberKey, QStringLiteral("0305550000")); },
         {QStringLiteral("+<number type=\"home\" prio=\"0\" quickdial=\"\" vanity=\"\">"), QStringLiteral("+text:0305550000"),
          QStringLiteral("+</number>")}},
        {"the first e-mail address only",
         [](Book &book) { setValue(book, 0, QVXPhonebookEmailKey, QStringLiteral("neu@example.com")); },
         {QStringLiteral("-text:juergen@example.com"), QStringLiteral("+text:neu@example.com")}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        // Each case reads the book anew, so that no edit carries over into the next one.
        Book book = readBook(document);
        each.edit(book);
        const QByteArray written = write(book);
        EXPECT_EQ(differences(original, asXml(written)), each.changed);
        // What was written reads as the edited entries.
        const Book again = readBook(written);
        // The loop below indexes both lists, so a different size has to end the test here.
        ASSERT_EQ(again.entries.size(), book.entries.size());
        for (int i = 0; i < book.entries.size(); ++i)
            EXPECT_EQ(comparable(again.entries.at(i).toMap()), comparable(book.entries.at(i).toMap())) << i;
    }
}

TEST(FritzXmlRoundTrip, NewEntriesAreWrittenWholeAndRemovedOnesGoWithWhatTheyHeld)
{
    Book book = readBook(testData("phonebook-lossless.xml"));
    // The kept contact is a value inside the entry, so it leaves the list together with it. The
    // former second entry is now at position 0.
    book.entries.removeFirst();
    // The new entry has no kept contact to fall back on and only one slot, so the writer has to
    // build everything, and exactly one number is expected below.
    book.entries.append(QVariantMap{{QVXPhoneBookNameKey, QStringLiteral("Neu")},
                                    {QVXPhoneBookLabelMobile, QVariantMap{{QVXPhoneBookPhoneNumberKey, QStringLiteral("0160 1")}}}});
    const QByteArray written = write(book);
    const QStringList events = asXml(written);
    EXPECT_FALSE(events.contains(QStringLiteral("text:0307654322"))) << "the removed contact's fax number";
    // This element belongs to no contact. It comes back through the frame, even though contacts
    // around it were removed and added.
    EXPECT_TRUE(events.contains(QStringLiteral("<timestamp>"))) << "the phone book's own element";
    EXPECT_TRUE(events.contains(QStringLiteral("<phonebook owner=\"1\" name=\"Telefonbuch\">")));
    // Compared as bytes, because the exact form of a newly built contact matters here, including
    // the empty elements and the lack of blanks between them.
    EXPECT_TRUE(written.contains("<contact><category>0</category><person><realName>Neu</realName></person><telephony>"
                                 "<number type=\"mobile\" prio=\"0\" quickdial=\"\" vanity=\"\">0160 1</number></telephony>"
                                 "<services/><setup/><uniqueid/></contact>"));
    const Book again = readBook(written);
    ASSERT_EQ(again.entries.size(), 3);
    EXPECT_EQ(again.entries.at(0).toMap().value(QVXPhoneBookNameKey), QStringLiteral("Ærzte & Söhne „Süd“"));
}

TEST(FritzXmlRoundTrip, MarkupThatLatin1CannotCarryIsWrittenInUtf8)
{
    // A name and a CDATA section: no reference may stand there.
    for (const char *contact : {"<contact><person><realName>A</realName></person><Ωmega>x</Ωmega></contact>",
                                "<contact><person><realName><![CDATA[Café €]]></realName></person></contact>"}) {
        SCOPED_TRACE(contact);
        const QByteArray document = "<?xml version=\"1.0\" encoding=\"utf-8\"?><phonebooks><phonebook name=\"x\">" +
                                    QByteArray(contact) + "</phonebook></phonebooks>";
        const QByteArray written = write(readBook(document));
        // Text such as a euro sign can be written as a reference and leaves the document in
        // Latin-1. Inside a CDATA section "&#8364;" would be plain characters, and an element name
        // can't hold a reference at all, so the whole document changes its encoding.
        EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\""));
        // This compares the content only: asXml does not tell a CDATA section from ordinary text.
        EXPECT_EQ(asXml(written), asXml(document));
    }
}

TEST(FritzXmlRoundTrip, ADocumentInAnotherEncodingIsReadInIt)
{
    QByteArray document = testData("phonebook-lossless.xml");
    // replace() does nothing when it finds no match, so the fixture has to keep this exact
    // spelling of its encoding.
    document.replace("encoding=\"utf-8\"", "encoding=\"iso-8859-15\"");
    // The low and high quotation marks have no place in ISO 8859-15 and have to go. The literal is
    // split because the "d" would otherwise be read as part of the hex escape before it.
    document.replace("„Süd“", "S\xc3\xbc" "d \xe2\x82\xac"); // "Süd €" in UTF-8, made ISO 8859-15 below
    const QString text = QString::fromUtf8(document);
    QByteArray latin9;
    // The euro sign is the one character moved to its own byte, A4. The others are cut to the low
    // byte of their code, which is right for letters such as Æ, ö and ü. A character above U+00FF
    // added to the fixture would need its own mapping here.
    for (const QChar c : text)
        latin9 += c == QChar(0x20AC) ? '\xA4' : char(c.unicode());
    const Book book = readBook(latin9);
    ASSERT_EQ(book.entries.size(), 3);
    EXPECT_EQ(book.entries.at(1).toMap().value(QVXPhoneBookNameKey), QStringLiteral("Ærzte & Söhne Süd €"));
    // Both sides are compared as characters, so the written document may use another encoding than
    // the one that was read.
    EXPECT_EQ(asXml(write(book)), asXml(latin9));
}

} // namespace
