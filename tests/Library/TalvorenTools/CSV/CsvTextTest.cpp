// Lines of outside text, and RFC 4180 fields written and read back.
#include "Library/TalvorenTools/CSV/CsvText.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// A line end closes a line and does not open another, so "a\r\nb\r\n" gives two lines, not three.
// CR LF counts as one end. In the mixed case CR LF closes "a", LF an empty line, CR "b", the next
// CR another empty line, and "c" runs to the end of the text.
TEST(CsvTextTest, LinesEndAtCrLfLfOrCrAndAtNothingElse)
{
    struct Case
    {
        const char *what;
        QString text;
        QStringList lines;
    };
    const QList<Case> cases{
        {"CR LF", QStringLiteral("a\r\nb\r\n"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"LF", QStringLiteral("a\nb"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"lone CR", QStringLiteral("a\rb\r"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"mixed, with an empty line", QStringLiteral("a\r\n\nb\r\rc"),
         {QStringLiteral("a"), QString(), QStringLiteral("b"), QString(), QStringLiteral("c")}},
        // Latin-1 0x85 and the Unicode separators are text of a name, not line ends.
        {"NEL and line separator", QStringLiteral("a\u0085b\u2028c\r\nd"), {QStringLiteral("a\u0085b\u2028c"), QStringLiteral("d")}},
        {"nothing", QString(), {}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(CsvText::splitLines(each.text), each.lines);
    }
}

// Each text is written alone, then as the middle field of a record that is read back.
TEST(CsvTextTest, FieldsAreQuotedOnlyWhenTheyMustBeAndReadBackUnchanged)
{
    struct Case
    {
        QString text;
        // The form expected with a semicolon as the separator.
        QString written;
    };
    // Separator, quote, CR or LF force quoting, and inner quotes are doubled. A lone quote
    // therefore becomes four: two around the field and two for the character itself.
    const QList<Case> cases{
        {QStringLiteral("Erika Mustermann"), QStringLiteral("Erika Mustermann")},
        {QStringLiteral("Müller; Söhne"), QStringLiteral("\"Müller; Söhne\"")},
        {QStringLiteral("Café \"Zur Post\""), QStringLiteral("\"Café \"\"Zur Post\"\"\"")},
        {QStringLiteral("line\nbreak"), QStringLiteral("\"line\nbreak\"")},
        {QStringLiteral("carriage\rreturn"), QStringLiteral("\"carriage\rreturn\"")},
        {QStringLiteral("\""), QStringLiteral("\"\"\"\"")},
        // Spreadsheet formula starts are text like any other.
        {QStringLiteral("=SUM(1)"), QStringLiteral("=SUM(1)")},
        {QStringLiteral("+4930123"), QStringLiteral("+4930123")},
        {QStringLiteral("a,b"), QStringLiteral("a,b")},
        {QString(), QString()},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        EXPECT_EQ(CsvText::field(each.text, u';'), each.written);
        // The neighbours x and y would change if a separator, quote or line break in the middle
        // field leaked out of it.
        const QString line = CsvText::record({QStringLiteral("x"), each.text, QStringLiteral("y")}, u';');
        const Result<QList<QStringList>> read = CsvText::readRecords(line, u';');
        // The result may be dereferenced only when it holds a value, so a failed read has to end
        // the test here.
        ASSERT_TRUE(read.ok()) << qPrintable(read.error().localizedDescription());
        ASSERT_EQ(read->size(), 1);
        EXPECT_EQ(read->first(), (QStringList{QStringLiteral("x"), each.text, QStringLiteral("y")}));
    }
    // The same text stayed bare in the table above; what needs quotes depends on the separator
    // passed in.
    EXPECT_EQ(CsvText::field(QStringLiteral("a,b"), u','), QStringLiteral("\"a,b\""));
}

TEST(CsvTextTest, RecordsEndOutsideQuotesAndEmptyFieldsCount)
{
    // Four records, ended by CR LF, LF, CR and the end of the text. The CR LF between b and c is
    // inside quotes and belongs to the field. A lone separator makes two empty fields, and a
    // quoted empty field alone makes a record with one.
    const Result<QList<QStringList>> read =
        CsvText::readRecords(QStringLiteral("a;;\"b\r\nc\"\r\n;\n\"\"\r\"x\";y"), u';');
    ASSERT_TRUE(read.ok()) << qPrintable(read.error().localizedDescription());
    const QList<QStringList> expected{
        {QStringLiteral("a"), QString(), QStringLiteral("b\r\nc")},
        {QString(), QString()},
        {QString()},
        {QStringLiteral("x"), QStringLiteral("y")},
    };
    EXPECT_EQ(*read, expected);
    EXPECT_TRUE(CsvText::readRecords(QString(), u';')->isEmpty());
    // The final line end closes the record without starting an empty second one.
    EXPECT_EQ(CsvText::readRecords(QStringLiteral("a\r\n"), u';')->size(), 1);
}

TEST(CsvTextTest, MalformedQuotingIsAnErrorNamingTheRecord)
{
    struct Case
    {
        QString text;
        CsvTextErrorCode code;
    };
    // The first record is good in each case, so the message must count records from 1 and name the
    // second. A quote is stray inside an unquoted field, and so is text after a closing quote.
    const QList<Case> cases{
        {QStringLiteral("ok\n\"open;field"), CsvTextErrorUnclosedQuote},
        {QStringLiteral("ok\nin\"side"), CsvTextErrorStrayQuote},
        {QStringLiteral("ok\n\"closed\"after"), CsvTextErrorStrayQuote},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        const Result<QList<QStringList>> read = CsvText::readRecords(each.text, u';');
        ASSERT_FALSE(read.ok());
        EXPECT_TRUE(read.error().is(CsvTextErrorDomain, each.code));
        EXPECT_TRUE(read.error().localizedDescription().contains(QStringLiteral("Record 2")));
    }
}

} // namespace
