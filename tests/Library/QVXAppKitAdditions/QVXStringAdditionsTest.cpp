/*
 * Pins down the string helpers by tables of input and expected output, one test per family:
 * character references, numbered names and paths, number parsing, searching, Pascal strings, mail
 * headers, escaping, splitting and lines. Most cases are pure text; only the path test touches the
 * disk, in a temporary folder. Many rows hold malformed or empty input, because the helpers are
 * expected to give a defined result for it instead of failing.
 */
#include "Library/QVXAppKitAdditions/QVXHTMLEntities.h"
#include "Library/QVXAppKitAdditions/QVXStringAdditions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace QVXStringAdditions;

namespace {

// Decodes explicitly as UTF-8, so umlauts, emoji and raw byte escapes in the tables mean the same
// everywhere.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

struct TextCase
{
    QString input;
    QString expected;
};

TEST(QVXStringAdditions, HTMLCharacterReferences)
{
    // Three outcomes are told apart: a known reference is replaced, anything not well formed or
    // unknown stays as written, and a numeric one without a valid character becomes U+FFFD,
    // spelled here as its UTF-8 bytes EF BF BD. A reference needs its semicolon, so "&amp Jerry"
    // stays. In the long rows only the last "&" starts a reference: "&#" 200000 times plus "65;"
    // keeps 199999 pairs and ends in "A".
    const TextCase cases[] = {
        {u("AT&amp;T"), u("AT&T")},
        {u("&lt;b&gt;"), u("<b>")},
        {u("&#65;&#x42;"), u("AB")},
        {u("&nosuch;"), u("&nosuch;")},
        {u("Tom &amp Jerry"), u("Tom &amp Jerry")},
        {u("&apos;"), u("'")},
        {u("&lang;x&rang;"), QString(QChar(0x3008)) + u("x") + QChar(0x3009)},
        {u("&Auml;&auml;&szlig;&euro;&hellip;&nbsp;"), QString::fromUcs4(U"\u00C4\u00E4\u00DF\u20AC\u2026\u00A0")},
        {u("&AMP;"), u("&AMP;")},                         // names are case-sensitive
        {u("&;"), u("&;")},
        {u("a&;b"), u("a&;b")},
        {u("&&amp;"), u("&&")},
        {u("x &"), u("x &")},
        {u("&#12ab;"), u("&#12ab;")},                    // not a number: left alone
        {u("&#x1F600;"), u("😀")},                        // beyond U+FFFF: a surrogate pair
        {u("&#128512;"), u("😀")},
        {u("&#0;"), u("\xEF\xBF\xBD")},                  // never U+0000
        {u("&#;"), u("\xEF\xBF\xBD")},
        {u("&#x;"), u("\xEF\xBF\xBD")},
        {u("&#99999999999999999999;"), u("\xEF\xBF\xBD")},
        {u("&#x110000;"), u("\xEF\xBF\xBD")},
        {u("&#xD800;"), u("\xEF\xBF\xBD")},              // a lone surrogate is no character
        {u("M&uuml;ller &amp; S&ouml;hne"), u("Müller & Söhne")},
        {u("&thetasym;&thetasymx;"), QString(QChar(0x03D1)) + u("&thetasymx;")},  // the longest name, and one longer
        // Texts made of places where a reference could start: each "&" is
        // looked at once (searching for ";" from every one took seconds).
        {u("&").repeated(400000), u("&").repeated(400000)},
        {u("&").repeated(400000) + u(";"), u("&").repeated(400000) + u(";")},
        {u("&#").repeated(200000) + u("65;"), u("&#").repeated(199999) + u("A")},
        {u("&").repeated(200000) + u("amp;"), u("&").repeated(200000)},
    };
    for (const TextCase &each : cases)
        EXPECT_EQ(stringByReplacingHTMLEntities(each.input), each.expected) << qPrintable(each.input);
    // Fixes the size of the table, so an entry lost or added shows even when no row above names
    // it.
    EXPECT_EQ(QVXHTMLEntities::count(), 253);
}

TEST(QVXStringAdditions, UniqueNamesAndDuplicationNumbers)
{
    // A number already at the end is counted on, not extended: with "Name 2" and "Name 3" taken
    // the result is "Name 4". "Name 3x" does not end in a number and so gets " 1" appended. A name
    // that is free comes back unchanged.
    EXPECT_EQ(stringUniqueForArray(u("Name"), {u("Name")}), u("Name 1"));
    EXPECT_EQ(stringUniqueForArray(u("Name 2"), {u("Name 2"), u("Name 3")}), u("Name 4"));
    EXPECT_EQ(stringUniqueForArray(u("Name"), {u("Name"), u("Name 1")}), u("Name 2"));
    EXPECT_EQ(stringUniqueForArray(u("Name"), {}), u("Name"));
    EXPECT_EQ(stringUniqueForArray(u("Name 3x"), {u("Name 3x")}), u("Name 3x 1"));

    struct Case { const char *text; int number; const char *base; };
    // Only digits after a space count as a number, so "7" and "Name -1" are their own base. "Name
    // 0" also reports 0 but still loses its ending, so the number alone does not tell whether one
    // was there.
    for (const Case &each : {Case{"Name 3", 3, "Name"}, Case{"A B 2", 2, "A B"}, Case{"Name -1", 0, "Name -1"},
                             Case{"Name 3x", 0, "Name 3x"}, Case{"7", 0, "7"}, Case{"Name ", 0, "Name "},
                             Case{"Name 0", 0, "Name"}}) {
        QString base;
        EXPECT_EQ(duplicationNumberForOriginalString(u(each.text), &base), each.number) << each.text;
        EXPECT_EQ(base, u(each.base)) << each.text;
    }
    // The base is optional; callers that want only the number leave the pointer out.
    EXPECT_EQ(duplicationNumberForOriginalString(u("x 5")), 5);
}

TEST(QVXStringAdditions, VersionNumbers)
{
    struct Case { const char *text; float value; };
    // Each part weighs a hundredth of the one before: "1.2.3" is 1 + 2/100 + 3/10000 = 1.0203.
    // That makes 1.20 larger than 1.2, which is 1.02. Letters after the digits of a part are
    // ignored, as in "3b.1".
    for (const Case &each : {Case{"1.2.3", 1.0203f}, Case{"10.4", 10.04f}, Case{"1.2", 1.02f}, Case{"1.20", 1.2f},
                             Case{"4.56", 4.56f}, Case{"2", 2.0f}, Case{"", 0.0f}, Case{"3b.1", 3.01f}})
        EXPECT_FLOAT_EQ(versionNumberValue(u(each.text)), each.value) << each.text;
}

TEST(QVXStringAdditions, AbbreviationInTheMiddleAlwaysEnds)
{
    // Ten units per character, as a monospaced font would draw.
    const TextWidth width = [](const QString &text) { return 10.0 * text.toUcs4().size(); };
    // Ten characters are exactly 100 wide and stay. The expected texts then lose one character on
    // each side of the ellipsis at a time, giving widths of 90, 70 and 50, so a limit of 60 yields
    // the text of 50.
    EXPECT_EQ(stringByAbbreviatingWithEllipsis(u("abcdefghij"), width, 100), u("abcdefghij"));
    EXPECT_EQ(stringByAbbreviatingWithEllipsis(u("abcdefghij"), width, 90), u("abcd…ghij"));
    EXPECT_EQ(stringByAbbreviatingWithEllipsis(u("abcdefghij"), width, 60), u("ab…ij"));
    EXPECT_EQ(stringByAbbreviatingWithEllipsis(u("abcdefghij"), width, 10), u("…"));
    // Narrower than the ellipsis itself: the ellipsis, instead of looping for ever.
    EXPECT_EQ(stringByAbbreviatingWithEllipsis(u("abcdefghij"), width, 5), u("…"));
    EXPECT_EQ(stringByAbbreviatingWithEllipsis(u("abc"), width, 0), u("…"));
    // Surrogate pairs are dropped whole.
    EXPECT_EQ(stringByAbbreviatingWithEllipsis(u("😀😀😀😀😀😀"), width, 40), u("😀…😀"));
    // The width function counts code points, so a pair weighs 10, not 20. Of an odd number of
    // characters the right side keeps one more.
    EXPECT_EQ(stringByAbbreviatingWithEllipsis(u("😀😀😀😀😀😀😀"), width, 50), u("😀…😀😀"));
}

TEST(QVXStringAdditions, UniquePathsNumberTheName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The ASSERT inside leaves only this lambda, not the test. The file is closed when it goes out
    // of scope.
    const auto touch = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const QString fax = folder.filePath(u("fax.pdf"));
    EXPECT_EQ(uniquePath(fax), fax);
    touch(fax);
    // The number goes before the extension, and counts up while the numbered names are taken as
    // well.
    EXPECT_EQ(uniquePath(fax), folder.filePath(u("fax 1.pdf")));
    touch(folder.filePath(u("fax 1.pdf")));
    EXPECT_EQ(uniquePath(fax), folder.filePath(u("fax 2.pdf")));

    ASSERT_TRUE(QDir(folder.path()).mkdir(u("a.b")));
    EXPECT_EQ(uniquePath(folder.filePath(u("a.b"))), folder.filePath(u("a 1.b")));
    touch(folder.filePath(u("a.b/notes")));
    // The dot belongs to the folder "a.b", not to "notes", so the number goes at the very end.
    EXPECT_EQ(uniquePath(folder.filePath(u("a.b/notes"))), folder.filePath(u("a.b/notes 1")));
    touch(folder.filePath(u(".profile")));
    // A leading dot marks a hidden file and starts no extension.
    EXPECT_EQ(uniquePath(folder.filePath(u(".profile"))), folder.filePath(u(".profile 1")));
    // A dangling link still takes the name.
    ASSERT_TRUE(QFile::link(folder.filePath(u("nowhere")), folder.filePath(u("link"))));
    // QFile::exists() follows links and says false for this one, so that check alone would hand
    // out a name already in use.
    EXPECT_EQ(uniquePath(folder.filePath(u("link"))), folder.filePath(u("link 1")));
}

TEST(QVXStringAdditions, NumbersFromText)
{
    struct IntCase { const char *text; int value; };
    // The first run of digits counts and ends at the first other character: "+49 (0)30 1234" gives
    // 49 and "(0)123" gives 0. A minus sign is skipped like any other text, and a value too large
    // stops at INT_MAX.
    for (const IntCase &each : {IntCase{"(0)123", 0}, IntCase{"abc", 0}, IntCase{"", 0}, IntCase{"  -42abc", 42},
                                IntCase{"x12y", 12}, IntCase{"+49 (0)30 1234", 49}, IntCase{"99999999999", INT_MAX}})
        EXPECT_EQ(robustIntValue(u(each.text)), each.value) << each.text;

    struct HexCase { const char *text; quint32 value; };
    // Leading blanks and a 0x prefix are skipped, and reading stops at the first non-hex
    // character, so "  10g" is 0x10 = 16. Overflow stops at UINT_MAX.
    for (const HexCase &each : {HexCase{"ff", 255}, HexCase{"0x1A", 26}, HexCase{"0X1a", 26}, HexCase{"zz", 0},
                                HexCase{"", 0}, HexCase{"  10g", 16}, HexCase{"0x", 0}, HexCase{"ffffffffff", UINT_MAX}})
        EXPECT_EQ(hexIntValue(u(each.text)), each.value) << each.text;
}

TEST(QVXStringAdditions, PrefixesContainmentAndSeparators)
{
    EXPECT_EQ(matchingPrefix(u("http://box"), {u("ftp://"), u("http://"), u("http")}), u("http://"));
    EXPECT_FALSE(matchingPrefix(u("tel:123"), {u("ftp://"), u("http://")}).has_value());
    EXPECT_TRUE(containsString(u("FRITZ!Box Fon WLAN"), u("Fon")));
    EXPECT_FALSE(containsString(u("FRITZ!Box"), u("fon")));
    // An empty part is found nowhere, unlike with QString::contains(), which finds it in every
    // text.
    EXPECT_FALSE(containsString(u("FRITZ!Box"), QString()));
    // A slash becomes an underscore and a colon a dot, so a date and time can serve as a file
    // name.
    EXPECT_EQ(stringByReplacingPathSeparators(u("Fax 12/05/2010 10:30")), u("Fax 12_05_2010 10.30"));
}

TEST(QVXStringAdditions, SearchesIgnoreCaseAndAccents)
{
    struct Case
    {
        QString text;
        QString part;
        bool found;
    };
    // Folding takes "ü" to "u", never to "ue", so "mueller" does not match. A lone combining
    // diaeresis folds to nothing and, like an empty part, finds nothing.
    const QList<Case> cases{
        {u("Jürgen Müller"), u("muller"), true},
        {u("JURGEN"), u("jür"), true},
        // A decomposed u with its diaeresis is the same letter.
        {QStringLiteral("Mu\u0308ller"), u("MÜLLER"), true},
        {u("Ångström"), u("angstrom"), true},
        {u("0301234567"), u("0301"), true},
        {u("Müller"), u("mueller"), false},
        {u("Müller"), QString(), false},
        {u("Müller"), QStringLiteral("\u0308"), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(containsStringIgnoringCaseAndDiacritics(c.text, c.part), c.found)
            << qPrintable(c.text) << " / " << qPrintable(c.part);
    }
    EXPECT_EQ(stringByFoldingForSearch(u("Bäckerei MÜLLER")), u("backerei muller"));
}

TEST(QVXStringAdditions, PascalStringsAndFourCharacterCodes)
{
    // One length byte and at most 255 bytes of text.
    unsigned char buffer[256];
    ASSERT_TRUE(getPString(u("Grüße"), buffer));
    // "ü" and "ß" take two bytes each in UTF-8, so five characters make 7 bytes; in Latin-1 they
    // make 5.
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(stringWithPString(buffer), u("Grüße"));
    ASSERT_TRUE(getPString(u("Grüße"), buffer, TextCodec::ISOLatin1));
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(stringWithPString(buffer, TextCodec::ISOLatin1), u("Grüße"));

    // The limit is 255 bytes, cut after whole characters: 200 "ü" are 400 bytes in UTF-8.
    std::memset(buffer, 0xAA, sizeof buffer);
    ASSERT_TRUE(getPString(QString(200, QChar(0xFC)), buffer, TextCodec::UTF8));
    // 127 whole characters of two bytes make 254; the 255th byte would be half an "ü".
    EXPECT_EQ(buffer[0], 254);
    // The byte after the text still holds the fill value, so nothing was written beyond the stated
    // length.
    EXPECT_EQ(buffer[255], 0xAA);
    EXPECT_EQ(stringWithPString(buffer, TextCodec::UTF8), QString(127, QChar(0xFC)));
    ASSERT_TRUE(getPString(QString(300, QLatin1Char('a')), buffer, TextCodec::ISOLatin1));
    EXPECT_EQ(buffer[0], 255);

    // Latin-1 has no euro sign, and the conversion fails rather than substituting a character.
    EXPECT_FALSE(getPString(u("€"), buffer, TextCodec::ISOLatin1));
    EXPECT_FALSE(getPString(u("x"), nullptr));
    EXPECT_TRUE(stringWithPString(nullptr).isNull());
    const unsigned char notUtf8[] = {2, 0xFC, 0xDF};
    // The two bytes are "üß" in Latin-1 but not valid UTF-8. The result is null, which callers can
    // tell from an empty string.
    EXPECT_TRUE(stringWithPString(notUtf8, TextCodec::UTF8).isNull());

    // The first character sits in the highest byte: 0x54 0x45 0x58 0x54 is T, E, X, T.
    EXPECT_EQ(stringWithFourCharCode(0x54455854), u("TEXT"));
    EXPECT_EQ(fourCharCodeValue(u("TEXT")), 0x54455854u);
    // Short texts are filled up with spaces (0x20), but an empty one gives 0 instead of four
    // spaces.
    EXPECT_EQ(fourCharCodeValue(u("ab")), 0x61622020u);
    EXPECT_EQ(fourCharCodeValue(QString()), 0u);
    EXPECT_EQ(stringWithFourCharCode(fourCharCodeValue(u("ttro"))), u("ttro"));

    EXPECT_EQ(applicationTextEncoding(), TextCodec::UTF8);
    EXPECT_EQ(stringEncodingFromEncodingName(u("ISO-8859-1")), TextCodec::ISOLatin1);
    EXPECT_EQ(stringEncodingFromEncodingName(u("utf-8")), TextCodec::UTF8);
    EXPECT_EQ(stringEncodingFromEncodingName(u("windows-1252")), TextCodec::WindowsCP1252);
    // An unknown encoding name falls back to Latin-1 and reports no error.
    EXPECT_EQ(stringEncodingFromEncodingName(u("x-no-such")), TextCodec::ISOLatin1);
}

TEST(QVXStringAdditions, MailStyleMessages)
{
    // The body starts after the first empty line and loses its outer white space, while line
    // breaks inside it stay CRLF. Without an empty line there is no body.
    EXPECT_EQ(messageBodyAsString(u("Subject: Hi\r\nTo: x\r\n\r\n  Body line 1\r\nline 2\r\n\r\n")), u("Body line 1\r\nline 2"));
    EXPECT_EQ(messageBodyAsString(u("Subject: Hi\r\nTo: x")), QString());

    // An indented line continues the field before it, line break and indent included. The empty
    // line does not end the parsing, so B and C are read too, and only the first colon of a line
    // separates name from value.
    const QVariantMap fields = propertyListFromMessageHeaderFormat(u("Subject: Hi\r\n  there\r\nTo: x\r\n\r\nB:\tvalue \t\r\nC: a: b"));
    EXPECT_EQ(fields.value(u("Subject")).toString(), u("Hi\r\n  there"));
    EXPECT_EQ(fields.value(u("To")).toString(), u("x"));
    EXPECT_EQ(fields.value(u("B")).toString(), u("value"));
    EXPECT_EQ(fields.value(u("C")).toString(), u("a: b"));
    EXPECT_EQ(fields.size(), 4);

    // A continuation with no field before it is dropped. "Key:" has nothing after its colon, so it
    // is not taken as a field and is added to A's value.
    const QVariantMap continued = propertyListFromMessageHeaderFormat(u("  orphan\r\nA: 1\r\nKey:"));
    EXPECT_EQ(continued, (QVariantMap{{u("A"), u("1\r\nKey:")}}));
}

TEST(QVXStringAdditions, EscapingAndUnescaping)
{
    // The backslash is escaped although it is not in the list; otherwise unescaping could not
    // restore the text.
    EXPECT_EQ(stringByEscaping(u("say \"hi\" \\ now"), u("\"")), u("say \\\"hi\\\" \\\\ now"));
    // A numeric escape is exactly three decimal digits: \065 is character 65, "A", and in \0655
    // the last 5 is plain text. Shorter numbers, unknown letters and a backslash at the end stay
    // as they are.
    const TextCase unescapes[] = {
        {u("a\\tb"), u("a\tb")},   {u("\\\\"), u("\\")},      {u("\\r\\n"), u("\r\n")},
        {u("\\\""), u("\"")},      {u("\\ "), u(" ")},        {u("\\065"), u("A")},
        {u("\\0655"), u("A5")},    {u("\\06"), u("\\06")},    {u("\\x"), u("\\x")},
        {u("end\\"), u("end\\")},  {u("\\1a2"), u("\\1a2")},
    };
    for (const TextCase &each : unescapes)
        EXPECT_EQ(stringByUnescaping(each.input), each.expected) << qPrintable(each.input);
    const QString original = u("a \"quoted\" \\ path");
    EXPECT_EQ(stringByUnescaping(stringByEscaping(original, u("\""))), original);
}

TEST(QVXStringAdditions, PercentEscapesInAnEncoding)
{
    // "leave" names characters to keep that would otherwise be escaped, "escape" those to escape
    // that would otherwise pass.
    struct Case { const char *text; TextCodec::StringEncoding encoding; const char *leave; const char *escape; const char *expected; };
    // An escape already present, such as %41, is not escaped again. The encoding decides the
    // bytes: "ü" is %FC in Latin-1 and %C3%BC in UTF-8.
    const Case cases[] = {
        {"a b&c=d/e:f?g$h", TextCodec::UTF8, "", "", "a%20b&c=d/e:f?g$h"},
        {"a+b", TextCodec::UTF8, "", "+", "a%2Bb"},
        {"var:n[k]", TextCodec::UTF8, "", "", "var:n%5Bk%5D"},
        {"var:n[k]", TextCodec::UTF8, "[]", "", "var:n[k]"},
        {"#96*5*", TextCodec::UTF8, "", "", "%2396*5*"},
        {"%41 stays", TextCodec::UTF8, "", "", "%41%20stays"},
        {"Grüße", TextCodec::ISOLatin1, "", "", "Gr%FC%DFe"},
        {"Grüße", TextCodec::UTF8, "", "", "Gr%C3%BC%C3%9Fe"},
    };
    for (const Case &each : cases) {
        const Result<QString> escaped = stringByAddingPercentEscapes(u(each.text), each.encoding, u(each.leave), u(each.escape));
        ASSERT_TRUE(escaped.ok()) << each.text;
        EXPECT_EQ(*escaped, u(each.expected)) << each.text;
    }
    // A character the encoding lacks makes the whole call fail, so no partly escaped text is
    // returned.
    EXPECT_FALSE(stringByAddingPercentEscapes(u("€"), TextCodec::ISOLatin1, {}, {}).ok());
}

TEST(QVXStringAdditions, QuotedSplitting)
{
    struct Case { const char *text; const char *separator; const char *quote; QStringList fields; };
    // Inside quotes the separator is plain text, and a doubled quote stands for one quote, even
    // outside a quoted part as in "a''b". An unclosed quote runs to the end of the text. Empty
    // fields are kept, an empty text is one empty field, and an empty separator splits nothing.
    const Case cases[] = {
        {"a;'b;c';'d''e'", ";", "'", {u("a"), u("b;c"), u("d'e")}},
        {"a;b", "", "'", {u("a;b")}},
        {"", ";", "'", {u("")}},
        {"a;;b;", ";", "", {u("a"), u(""), u("b"), u("")}},
        {"'x'y", ";", "'", {u("xy")}},
        {"a::b::c", "::", "", {u("a"), u("b"), u("c")}},
        {"'open;x", ";", "'", {u("open;x")}},
        {"a''b", ";", "'", {u("a'b")}},
        {"\"Meier, Hans\",030 1234", ",", "\"", {u("Meier, Hans"), u("030 1234")}},
    };
    for (const Case &each : cases)
        EXPECT_EQ(componentsSeparatedByString(u(each.text), u(each.separator), u(each.quote)), each.fields) << each.text;
}

TEST(QVXStringAdditions, LinesAndNewlines)
{
    struct Case { QString text; QStringList lines; };
    // Line breaks end a line rather than separate two, so "a\n" is one line, "\n" one empty line
    // and an empty text none. CR LF is a single break, but LF CR is two, which gives "a" and an
    // empty line.
    const Case cases[] = {
        {u("a\nb\r\nc\rd"), {u("a"), u("b"), u("c"), u("d")}},
        {u("a\n"), {u("a")}},
        {u("a\r\n"), {u("a")}},
        {u("a\n\nb"), {u("a"), u(""), u("b")}},
        {u(""), {}},
        {u("\n"), {u("")}},
        {u("a\u2028b\u2029c\u0085d"), {u("a"), u("b"), u("c"), u("d")}},
        {u("a\n\r"), {u("a"), u("")}},
    };
    for (const Case &each : cases)
        EXPECT_EQ(lineArray(each.text), each.lines) << qPrintable(each.text);
    // Each CR LF turns into one newline, not two; the two breaks at the end both survive.
    EXPECT_EQ(stringByStandardizingNewlines(u("a\r\nb\rc\n\r\n")), u("a\nb\nc\n\n"));
}

} // namespace
