// The editor's formatters as their fields use them: typed characters refused
// with the rule they break, pastes filtered, values in and out of their format.
#include "Parlovo/PhoneBook/PhoneBookFormatters.h"
#include "Parlovo/PhoneBook/QVXStringFormatter.h"
#include "Platform/Localized.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A field with one of the editor's formatters, typed into key by key.
class Field
{
public:
    // The line edit becomes the formatter's parent and deletes it, so a formatter handed in must
    // not be deleted elsewhere or used for a second field. The refusal handler keeps a pointer to
    // this Field; it ends with the formatter, which goes before the list it writes to.
    explicit Field(QVXStringFormatter *formatter)
        : m_formatter(formatter)
    {
        m_formatter->setParent(&m_edit);
        m_formatter->attach(&m_edit);
        QObject::connect(m_formatter, &QVXStringFormatter::refused, [this](const QVXError &error) {
            refusals.append({error.code(), m_typed});
        });
    }

    void type(const QString &text)
    {
        for (const QChar c : text) {
            // Counted before the key is sent, because a refusal arrives while the key is handled.
            // The number recorded is thus the position of the refused character, starting at 1,
            // and it goes on across several calls.
            ++m_typed;
            QTest::keyClicks(&m_edit, QString(c));
        }
    }

    void paste(const QString &text)
    {
        // Goes through the application's clipboard, as a real paste does, and replaces what was
        // there. The count of typed characters stays as it is.
        QApplication::clipboard()->setText(text);
        m_edit.paste();
    }

    QString text() const { return m_edit.text(); }
    // The text as it would be stored, with the format's fixed parts, where text() is what the
    // field shows.
    Result<QString> value() const { return m_formatter->objectValue(m_edit.text()); }
    QVXStringFormatter &formatter() { return *m_formatter; }

    // Each refusal: its code and how many characters had been typed.
    QList<std::pair<int, int>> refusals;

private:
    int m_typed = 0;
    QLineEdit m_edit;
    // Not owned here: it is a child of m_edit.
    QVXStringFormatter *m_formatter;
};

class QVXStringFormatterTest : public ::testing::Test
{
protected:
    void SetUp() override { Localized::setLanguage(QStringLiteral("en")); }
    void TearDown() override { Localized::setLanguage(QString()); }
};

// The field shows just the two digits, while the stored value carries the prefix **7. Digits
// beyond two and letters are refused, each with its own code.
TEST_F(QVXStringFormatterTest, SpeedDialTakesTwoDigitsAndKeepsThemAfterItsPrefix)
{
    Field code(PhoneBookFormatters::speedDial());
    code.type(QStringLiteral("123"));
    EXPECT_EQ(code.text(), QStringLiteral("12"));
    ASSERT_EQ(code.refusals.size(), 1);
    // The digits 1 and 2 fit; the 3 is the third key and leaves the text at "12".
    EXPECT_EQ(code.refusals.first(), std::make_pair(int(QVXStringFormatterMaximumLengthExceeded), 3))
        << "refused at the third digit";

    Field letter(PhoneBookFormatters::speedDial());
    letter.type(QStringLiteral("7a"));
    EXPECT_EQ(letter.text(), QStringLiteral("7"));
    ASSERT_EQ(letter.refusals.size(), 1);
    EXPECT_EQ(letter.refusals.first().first, QVXStringFormatterHasDisallowedCharacters);

    Field stored(PhoneBookFormatters::speedDial());
    // Kept as text, so the leading zero survives: **7 and 07 make **707, and taking the prefix off
    // again gives 07 and not 7.
    stored.type(QStringLiteral("07"));
    ASSERT_TRUE(stored.value().ok());
    EXPECT_EQ(*stored.value(), QStringLiteral("**707"));
    EXPECT_EQ(stored.formatter().editingString(QStringLiteral("**707")), QStringLiteral("07"));
}

// The same characters are treated differently by the way they come in: a typed dash is refused and
// reported, a pasted one is dropped without a word.
TEST_F(QVXStringFormatterTest, VanityIsUpperCaseAndAPasteLosesWhatItCannotHold)
{
    Field typed(PhoneBookFormatters::vanity());
    typed.type(QStringLiteral("abc"));
    EXPECT_EQ(typed.text(), QStringLiteral("ABC"));
    EXPECT_EQ(*typed.value(), QStringLiteral("**8ABC"));
    EXPECT_TRUE(typed.refusals.isEmpty());

    Field pasted(PhoneBookFormatters::vanity());
    pasted.paste(QStringLiteral("ab-c"));
    EXPECT_EQ(pasted.text(), QStringLiteral("ABC"));
    EXPECT_EQ(*pasted.value(), QStringLiteral("**8ABC"));
    EXPECT_TRUE(pasted.refusals.isEmpty()) << "a paste is filtered, not refused";

    // Typed, the dash is refused.
    Field dash(PhoneBookFormatters::vanity());
    dash.type(QStringLiteral("ab-c"));
    // The refused dash does not stop the input; the c typed after it is still taken.
    EXPECT_EQ(dash.text(), QStringLiteral("ABC"));
    ASSERT_EQ(dash.refusals.size(), 1);
    EXPECT_EQ(dash.refusals.first().first, QVXStringFormatterHasDisallowedCharacters);

    Field tooLong(PhoneBookFormatters::vanity());
    tooLong.paste(QStringLiteral("taxi-berlin-mitte"));
    // Without the dashes the text is "taxiberlinmitte", whose first eight letters are TAXIBERL.
    // Cut first, "taxi-ber" would leave only seven.
    EXPECT_EQ(tooLong.text(), QStringLiteral("TAXIBERL")) << "dropped first, then cut to eight";
}

TEST_F(QVXStringFormatterTest, NumberTakesTheCharactersOfAnInternetAddress)
{
    Field full(PhoneBookFormatters::phoneNumber());
    // Forty-eight equal digits and a different last one, so the text shows that the 49th was the
    // one left out.
    const QString fortyEight(48, u'1');
    full.type(fortyEight + u'2');
    EXPECT_EQ(full.text(), fortyEight);
    ASSERT_EQ(full.refusals.size(), 1);
    EXPECT_EQ(full.refusals.first().first, QVXStringFormatterMaximumLengthExceeded);

    Field blank(PhoneBookFormatters::phoneNumber());
    blank.type(QStringLiteral("+49 30"));
    EXPECT_EQ(blank.text(), QStringLiteral("+4930"));
    ASSERT_EQ(blank.refusals.size(), 1);
    // The blank is the fourth key after +, 4 and 9. The 3 and 0 behind it are accepted, hence
    // "+4930".
    EXPECT_EQ(blank.refusals.first(), std::make_pair(int(QVXStringFormatterHasDisallowedCharacters), 4))
        << "the plus sign is allowed, the blank is not";

    Field pasted(PhoneBookFormatters::phoneNumber());
    pasted.paste(QStringLiteral("030 1234 567"));
    EXPECT_EQ(*pasted.value(), QStringLiteral("0301234567"));

    Field address(PhoneBookFormatters::phoneNumber());
    address.type(QStringLiteral("anna@sip.example.net"));
    EXPECT_EQ(*address.value(), QStringLiteral("anna@sip.example.net"));
    EXPECT_TRUE(address.refusals.isEmpty());
}

// Guards the caret as well as the text, since a filtered paste is shorter than what was on the
// clipboard.
TEST_F(QVXStringFormatterTest, PastingIntoTheMiddleKeepsTheRestAndPutsTheCaretAfterThePaste)
{
    Field number(PhoneBookFormatters::phoneNumber());
    number.type(QStringLiteral("030567"));
    // The Field constructor made the line edit the formatter's parent, which gives the test a way
    // to the otherwise private widget.
    QLineEdit *edit = qobject_cast<QLineEdit *>(number.formatter().parent());
    edit->setCursorPosition(3);
    number.paste(QStringLiteral(" 12 34 "));
    EXPECT_EQ(number.text(), QStringLiteral("0301234567"));
    // The caret was at 3 and four digits remained of the paste, so it stands at 7. Counting the
    // seven characters of " 12 34 " would put it at 10, behind the 567.
    EXPECT_EQ(edit->cursorPosition(), 7);
}

// Goes through both directions by table: objectValue() puts a text into the format,
// editingString() takes the fixed parts off again. The place for the text is %@, and what stands
// before and after it is fixed.
TEST_F(QVXStringFormatterTest, ValuesInAndOutOfTheirFormat)
{
    struct Case
    {
        const char *what;
        QString format;
        bool emptyAllowed;
        QString text;
        QString value;
    };
    const QList<Case> values{
        {"an empty text stays empty, not the bare prefix", QStringLiteral("**7%@"), true, QString(), QString()},
        {"a text of nothing allowed stays empty", QStringLiteral("**7%@"), true, QStringLiteral("-"), QString()},
        {"the text goes into the format", QStringLiteral("<%@>"), true, QStringLiteral("ab"), QStringLiteral("<ab>")},
        {"no format, no change", QString(), true, QStringLiteral("ab"), QStringLiteral("ab")},
    };
    for (const Case &each : values) {
        SCOPED_TRACE(each.what);
        QVXStringFormatter formatter;
        formatter.setFormat(each.format);
        // Only a and b are allowed, so the dash of the second case is filtered out. What is left
        // is empty and must not become a bare **7.
        formatter.setAllowedCharacters(QStringLiteral("ab"));
        formatter.setEmptyStringAllowed(each.emptyAllowed);
        const Result<QString> value = formatter.objectValue(each.text);
        ASSERT_TRUE(value.ok());
        EXPECT_EQ(*value, each.value);
    }

    QVXStringFormatter required;
    required.setEmptyStringAllowed(false);
    ASSERT_FALSE(required.objectValue(QString()).ok());
    EXPECT_EQ(required.objectValue(QString()).error().code(), QVXStringFormatterEmptyStringDisallowed);
    // An empty text is refused while editing too, not just when the value is taken.
    EXPECT_EQ(required.partialString(QString()).error().code(), QVXStringFormatterEmptyStringDisallowed);

    struct Edit
    {
        const char *what;
        QString format;
        QString value;
        QString editing;
    };
    // In the second case the format has four fixed characters and the value only three, so no text
    // can lie between them. In the third the prefix is missing and stays uncut, but the closing >
    // is still removed, which gives "xab".
    const QList<Edit> edits{
        {"the prefix goes", QStringLiteral("<%@>"), QStringLiteral("<ab>"), QStringLiteral("ab")},
        {"shorter than the fixed parts", QStringLiteral("<<%@>>"), QStringLiteral("<ab"), QString()},
        {"a prefix that is not there stays", QStringLiteral("<%@>"), QStringLiteral("xab>"), QStringLiteral("xab")},
        {"a format without a place for the text", QStringLiteral("none"), QStringLiteral("abcd"), QString()},
        {"no format", QString(), QStringLiteral("<ab>"), QStringLiteral("<ab>")},
    };
    for (const Edit &each : edits) {
        SCOPED_TRACE(each.what);
        QVXStringFormatter formatter;
        formatter.setFormat(each.format);
        EXPECT_EQ(formatter.editingString(each.value), each.editing);
    }
    std::unique_ptr<QVXStringFormatter> code(PhoneBookFormatters::speedDial());
    EXPECT_EQ(code->editingString(QStringLiteral("**")), QString()) << "shorter than **7";
    // The prefix stands there twice. Taking off the first **7 leaves **705, and taking off the
    // second leaves 05.
    EXPECT_EQ(code->editingString(QStringLiteral("**7**705")), QStringLiteral("05"));
    // A number is not turned into text; only a value that is already a string comes through.
    EXPECT_EQ(QVXStringFormatter::stringForObjectValue(42), QString());
    EXPECT_EQ(QVXStringFormatter::stringForObjectValue(QStringLiteral("42")), QStringLiteral("42"));
}

// The limit depends on the flag: 31 characters with true, 19 with false. The pasted 40 are cut to
// 31, while the typed 20th is refused and reported.
TEST_F(QVXStringFormatterTest, NamesAreCutToTheBoxsLengthByFormat)
{
    Field three(PhoneBookFormatters::name(true));
    three.paste(QString(40, u'a'));
    EXPECT_EQ(three.text().size(), 31);
    Field one(PhoneBookFormatters::name(false));
    one.type(QString(20, u'b'));
    EXPECT_EQ(one.text().size(), 19);
    ASSERT_EQ(one.refusals.size(), 1);
    EXPECT_EQ(one.refusals.first().first, QVXStringFormatterMaximumLengthExceeded);
}

} // namespace
