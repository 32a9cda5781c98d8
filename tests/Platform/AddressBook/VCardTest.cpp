#include "Platform/AddressBook/VCard.h"

#include <gtest/gtest.h>

namespace {

QByteArray card(const char *body, const char *version = "3.0")
{
    return QByteArray("BEGIN:VCARD\r\nVERSION:") + version + "\r\n" + body + "END:VCARD\r\n";
}

} // namespace

TEST(VCard, ReadsPropertiesGroupsAndParameters)
{
    const Result<VCardDocument> document = VCard::parse(
        card("item1.TEL;TYPE=WORK,voice;type=pref:030\r\n 123\r\n\t4\r\n"
             "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+49-30-1\r\n"
             "TEL;CELL:0170\r\n"
             "NOTE;X-QUOTE=\"a:b;c\":x\\, y\\nz\r\n",
             "4.0"));
    ASSERT_TRUE(document.ok()) << document.error().localizedDescription().toStdString();
    EXPECT_EQ(document->version, QStringLiteral("4.0"));
    ASSERT_EQ(document->properties.size(), 4);

    const VCardProperty &first = document->properties.at(0);
    EXPECT_EQ(first.group, QStringLiteral("ITEM1"));
    EXPECT_EQ(first.name, QStringLiteral("TEL"));
    EXPECT_EQ(first.value, QStringLiteral("0301234")); // folded with a blank and with a tab
    EXPECT_EQ(first.parameterValues(QStringLiteral("TYPE")),
              (QStringList{QStringLiteral("WORK"), QStringLiteral("voice"), QStringLiteral("pref")}));
    EXPECT_TRUE(first.hasParameterValue(QStringLiteral("TYPE"), QStringLiteral("work")));

    const VCardProperty &second = document->properties.at(1);
    EXPECT_EQ(second.parameterValues(QStringLiteral("TYPE")), (QStringList{QStringLiteral("work"), QStringLiteral("voice")}));
    EXPECT_EQ(second.value, QStringLiteral("tel:+49-30-1"));
    EXPECT_TRUE(document->properties.at(2).hasParameterValue(QStringLiteral("TYPE"), QStringLiteral("cell")));

    const VCardProperty &note = document->properties.at(3);
    EXPECT_EQ(note.parameterValues(QStringLiteral("X-QUOTE")), QStringList{QStringLiteral("a:b;c")});
    EXPECT_EQ(VCard::unescapeText(note.value), QStringLiteral("x, y\nz"));
}

TEST(VCard, AcceptsLineFeedsAndAByteOrderMark)
{
    EXPECT_TRUE(VCard::parse("\xEF\xBB\xBF" "BEGIN:VCARD\nVERSION:4.0\nFN:A\nEND:VCARD\n\n").ok());
    EXPECT_TRUE(VCard::parse("begin:vcard\r\nversion:3.0\r\nfn:a\r\nend:vcard").ok());
}

TEST(VCard, RefusesWhatIsNotExactlyOneWellFormedCard)
{
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"empty", ""},
        {"no BEGIN", "VERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n"},
        {"no END", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n"},
        {"two cards", card("FN:A\r\n") + card("FN:B\r\n")},
        {"nested card", card("BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n")},
        {"version 2.1", card("FN:A\r\n", "2.1")},
        {"no version", "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n"},
        {"two versions", card("VERSION:4.0\r\nFN:A\r\n")},
        {"not UTF-8", card("FN:M\xFCller\r\n")},
        {"line without value", card("FN\r\n")},
        {"line without name", card(":value\r\n")},
        {"unterminated quote", card("TEL;TYPE=\"work:1\r\n")},
        {"continued first line", " BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n"},
        {"control character", card("FN:A\x01" "B\r\n")},
        {"parameter without name", card("TEL;=work:1\r\n")},
        {"END of something else", "BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCALENDAR\r\n"},
    };
    for (const auto &c : cases) {
        const Result<VCardDocument> document = VCard::parse(c.data);
        ASSERT_FALSE(document.ok()) << c.name;
        EXPECT_EQ(document.error().code(), QVXPlatformErrorMalformedInput) << c.name;
    }
}

TEST(VCard, SplitsStructuredValuesAtUnescapedSeparators)
{
    EXPECT_EQ(VCard::splitStructured(u"Muster;Anna;Maria\\;Luise;Dr.;"),
              (QStringList{QStringLiteral("Muster"), QStringLiteral("Anna"), QStringLiteral("Maria;Luise"),
                           QStringLiteral("Dr."), QString()}));
    EXPECT_EQ(VCard::escapeText(QStringLiteral("a,b;c\\d\ne")), QStringLiteral("a\\,b\\;c\\\\d\\ne"));
    EXPECT_EQ(VCard::unescapeText(VCard::escapeText(QStringLiteral("a,b;c\\d\ne"))), QStringLiteral("a,b;c\\d\ne"));
}

TEST(VCard, AppendsLinesBeforeTheEndFoldedAndKeepsTheRest)
{
    const QByteArray original = card("FN:A\r\nX-OTHER;param=1:kept as it was\r\n");
    const QString longLine = QStringLiteral("X-LABEL:") + QString(40, QChar(0x00E4)); // 88 octets of UTF-8
    const Result<QByteArray> edited = VCard::withLineAppended(original, longLine);
    ASSERT_TRUE(edited.ok());
    EXPECT_TRUE(edited->startsWith(original.left(original.size() - QByteArray("END:VCARD\r\n").size())));
    EXPECT_TRUE(edited->endsWith("\r\nEND:VCARD\r\n"));
    for (const QByteArray &line : edited->split('\n'))
        EXPECT_LE(line.size(), 76) << line.constData(); // 75 octets and the CR
    const Result<VCardDocument> document = VCard::parse(*edited);
    ASSERT_TRUE(document.ok());
    EXPECT_EQ(document->properties.last().value, longLine.mid(8));

    const Result<QByteArray> lineFeeds = VCard::withLineAppended("BEGIN:VCARD\nVERSION:4.0\nEND:VCARD\n",
                                                                 QStringLiteral("FN:B"));
    ASSERT_TRUE(lineFeeds.ok());
    EXPECT_EQ(*lineFeeds, QByteArray("BEGIN:VCARD\nVERSION:4.0\nFN:B\nEND:VCARD\n"));
    EXPECT_FALSE(VCard::withLineAppended(original, QStringLiteral("FN:a\nEND:VCARD")).ok());
}
