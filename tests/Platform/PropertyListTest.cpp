/*
 * Tests reading and writing XML property lists as QVariant values, in memory and as files. Parsing
 * is checked with hand-written documents, good and bad, and writing mostly by reading the result
 * back and comparing types as well as values. Both directions are held to the same limits: signed
 * 64-bit integers, text that XML can carry, and at most 64 levels of nesting. Failures are
 * expected as a Result that is not ok.
 */
#include "Platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Wraps one element in a complete document, so a test that expects a rejection fails on the body
// and not on a missing frame. Cases about the frame itself are written out without it.
QByteArray plist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

} // namespace

TEST(PropertyList, ReadsAHandWrittenDocument)
{
    const Result<QVariant> parsed = PropertyList::parse(plist(R"(<dict>
    <key>boxTypeString</key><string>FRITZ!Box Fon WLAN 7390 &amp; more</string>
    <key>boxType</key><integer>84</integer>
    <key>big</key><integer>9223372036854775807</integer>
    <key>negative</key><integer>-9223372036854775808</integer>
    <key>usePSTN</key><true/>
    <key>usePOTS</key><false/>
    <key>ratio</key><real>0.25</real>
    <key>when</key><date>2026-12-21T17:30:00Z</date>
    <key>blob</key><data>
        AAEC
        /w==
    </data>
    <key>availableMSN</key><array><dict><key>MSNVALUE</key><string>123</string></dict><string/></array>
    <key>empty</key><dict/>
</dict>)"));
    ASSERT_TRUE(parsed.ok()) << qPrintable(parsed.error().localizedDescription());
    const QVariantMap map = parsed->toMap();
    EXPECT_EQ(map.value(QStringLiteral("boxTypeString")).toString(), QStringLiteral("FRITZ!Box Fon WLAN 7390 & more"));
    EXPECT_EQ(map.value(QStringLiteral("boxType")).toLongLong(), 84);
    // The two ends of the signed 64-bit range. A detour through double would round
    // 9223372036854775807 up to 2^63 and lose the value.
    EXPECT_EQ(map.value(QStringLiteral("big")).toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(map.value(QStringLiteral("negative")).toLongLong(), std::numeric_limits<qint64>::min());
    // toBool() would also convert a number or a string, so the type is checked separately to show
    // that the element became a real boolean.
    EXPECT_EQ(map.value(QStringLiteral("usePSTN")).typeId(), QMetaType::Bool);
    EXPECT_TRUE(map.value(QStringLiteral("usePSTN")).toBool());
    EXPECT_FALSE(map.value(QStringLiteral("usePOTS")).toBool());
    EXPECT_DOUBLE_EQ(map.value(QStringLiteral("ratio")).toDouble(), 0.25);
    EXPECT_EQ(map.value(QStringLiteral("when")).toDateTime(), QDateTime(QDate(2026, 12, 21), QTime(17, 30), Qt::UTC));
    // The base64 text is split by a line break and indentation, which the reader has to skip. The
    // length 4 is given because the first byte is zero and would otherwise end the literal.
    EXPECT_EQ(map.value(QStringLiteral("blob")).toByteArray(), QByteArray("\x00\x01\x02\xff", 4));
    const QVariantList lines = map.value(QStringLiteral("availableMSN")).toList();
    // The empty string element counts as an entry of its own, so the array has two.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).toMap().value(QStringLiteral("MSNVALUE")).toString(), QStringLiteral("123"));
    EXPECT_EQ(lines.at(1).toString(), QString());
    EXPECT_TRUE(map.value(QStringLiteral("empty")).toMap().isEmpty());
}

TEST(PropertyList, DocumentsAreReadAsUtf8Text)
{
    // Whatever the declaration says: UTF-7 would turn "+mber" into halves of surrogate pairs.
    QByteArray utf7 = plist("<string>Nu+mber +AGEAYgBj-</string>");
    // Changes only the declaration and leaves the bytes alone, so the text must come back exactly
    // as it was written.
    utf7.replace("encoding=\"UTF-8\"", "encoding=\"UTF-7\"");
    const Result<QVariant> read = PropertyList::parse(utf7);
    ASSERT_TRUE(read.ok()) << qPrintable(read.error().localizedDescription());
    EXPECT_EQ(read->toString(), QStringLiteral("Nu+mber +AGEAYgBj-"));
    // The three bytes are the UTF-8 byte order mark. It must neither stop the parser nor end up in
    // the value.
    const Result<QVariant> marked = PropertyList::parse("\xef\xbb\xbf" + plist("<string>mit BOM</string>"));
    ASSERT_TRUE(marked.ok()) << qPrintable(marked.error().localizedDescription());
    EXPECT_EQ(marked->toString(), QStringLiteral("mit BOM"));
}

TEST(PropertyList, RejectsMalformedDocuments)
{
    // Each entry breaks one rule. The left(80) case ends inside the DOCTYPE, as the line before it
    // takes 39 bytes. In the last entry \xe6 opens a three-byte sequence, but the character 0 that
    // follows cannot continue it. That literal is in two pieces because the hex escape would
    // otherwise swallow the digits after it.
    const QList<QByteArray> bad = {
        QByteArray(),
        "<plist version=\"1.0\"><dict><key>a</key><string>b</string>",  // truncated
        plist("<dict><key>a</key><string>b</string>").left(80),
        plist("<dict><key>a</key></dict>"),                           // key without value
        plist("<dict><string>x</string></dict>"),                     // value without key
        plist("<integer>12x</integer>"),
        plist("<integer>9223372036854775808</integer>"),             // above signed 64 bits
        plist("<integer>-9223372036854775809</integer>"),
        plist("<real>fast</real>"),
        plist("<date>yesterday</date>"),
        plist("<data>!!!</data>"),
        plist("<true>yes</true>"),
        plist("<string>a</string><string>b</string>"),                // two roots
        plist("<unknown/>"),
        "<dict><key>a</key><string>b</string></dict>",                 // no plist element
        plist("<array><string>a</array>"),
        plist("<string>\xe6" "01</string>"),                         // no UTF-8
    };
    for (const QByteArray &document : bad)
        EXPECT_FALSE(PropertyList::parse(document).ok()) << document.constData();
}

TEST(PropertyList, RoundTripKeepsTypesAndLargeIntegers)
{
    QVariantMap value;
    // Holds the characters that markup must escape and an emoji that QString stores as a surrogate
    // pair. A complete pair has to pass, although a lone half is refused further down.
    value.insert(QStringLiteral("text"), QStringLiteral("Grüße <&> \"€\" 😀"));
    // A reader turns a raw CR, and CR LF, into a line feed: both must come back as they were.
    value.insert(QStringLiteral("line\rends"), QStringLiteral("a\rb\r\nc\n\r"));
    // A value made of nothing but white space must not be mistaken for an empty element.
    value.insert(QStringLiteral("alone"), QStringLiteral("\r"));
    value.insert(QStringLiteral("max"), std::numeric_limits<qint64>::max());
    // Above 2147483647, the largest signed 32-bit number: passing through int would turn it into
    // -294967296.
    value.insert(QStringLiteral("unsigned"), quint32(4000000000u));
    value.insert(QStringLiteral("flag"), true);
    // One third has no finite decimal form, so it only comes back if enough digits are written;
    // six would not do.
    value.insert(QStringLiteral("real"), 1.0 / 3.0);
    value.insert(QStringLiteral("date"), QDateTime(QDate(2009, 12, 28), QTime(12, 33, 51), Qt::UTC));
    value.insert(QStringLiteral("bytes"), QByteArray("\x00\xff", 2));
    value.insert(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});

    const Result<QByteArray> written = PropertyList::serialize(value);
    ASSERT_TRUE(written.ok());
    const Result<QVariant> back = PropertyList::parse(*written);
    ASSERT_TRUE(back.ok()) << qPrintable(back.error().localizedDescription());
    const QVariantMap map = back->toMap();
    EXPECT_EQ(map.value(QStringLiteral("text")).toString(), value.value(QStringLiteral("text")).toString());
    EXPECT_EQ(map.value(QStringLiteral("line\rends")).toString(), QStringLiteral("a\rb\r\nc\n\r"));
    EXPECT_EQ(map.value(QStringLiteral("alone")).toString(), QStringLiteral("\r"));
    EXPECT_EQ(map.value(QStringLiteral("max")).toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(map.value(QStringLiteral("unsigned")).toLongLong(), 4000000000LL);
    EXPECT_EQ(map.value(QStringLiteral("flag")).typeId(), QMetaType::Bool);
    EXPECT_DOUBLE_EQ(map.value(QStringLiteral("real")).toDouble(), 1.0 / 3.0);
    EXPECT_EQ(map.value(QStringLiteral("date")).toDateTime(), value.value(QStringLiteral("date")).toDateTime());
    EXPECT_EQ(map.value(QStringLiteral("bytes")).toByteArray(), QByteArray("\x00\xff", 2));
    EXPECT_EQ(map.value(QStringLiteral("list")).toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(PropertyList, RefusesValuesItCannotStore)
{
    // 2^64 - 1 does not fit the signed 64-bit range that the reader accepts, so it is refused
    // instead of written as a wrong or unreadable number.
    EXPECT_FALSE(PropertyList::serialize(QVariant(std::numeric_limits<quint64>::max())).ok());
    EXPECT_FALSE(PropertyList::serialize(QVariant::fromValue(QSize(1, 2))).ok());
    // A value that cannot be stored fails the whole document, even deep inside a container,
    // instead of being left out.
    QVariantMap nested{{QStringLiteral("bad"), QVariant::fromValue(QSize(1, 2))}};
    EXPECT_FALSE(PropertyList::serialize(nested).ok());
    // Characters XML cannot carry: Qt's writer would drop them or write a document nobody can read.
    EXPECT_FALSE(PropertyList::serialize(QStringLiteral("bell\a")).ok());
    // Dictionary keys have to obey the same character rules as values.
    EXPECT_FALSE(PropertyList::serialize(QVariantMap{{QStringLiteral("key\x01"), 1}}).ok());
    // 0xd800 is the first half of a surrogate pair. Alone it is no character and has no valid
    // UTF-8 form.
    EXPECT_FALSE(PropertyList::serialize(QString(QChar(0xd800))).ok());
}

TEST(PropertyList, NestingIsCappedAtSixtyFourLevels)
{
    // Repeats the opening and closing tags, so levels is exactly the depth of the containers
    // inside the plist element.
    const auto nested = [](int levels, const QByteArray &open, const QByteArray &close) {
        return plist(open.repeated(levels) + close.repeated(levels));
    };
    // Each dictionary holds the next under a key; the innermost is empty.
    const auto dictionaries = [&](int levels) {
        // The repeated opening leaves the innermost dictionary with a key but no value, which
        // would be malformed by itself. The replacement removes that key: for two levels, the
        // inner <dict><key>k</key></dict> becomes <dict></dict>, and the outer key keeps the inner
        // dictionary as its value.
        return nested(levels, "<dict><key>k</key>", "</dict>").replace("<key>k</key></dict>", "</dict>");
    };
    EXPECT_TRUE(PropertyList::parse(nested(64, "<array>", "</array>")).ok());
    EXPECT_TRUE(PropertyList::parse(dictionaries(64)).ok());
    // Deeper documents are malformed, however deep: 30,000 levels used to overflow the stack.
    for (const int levels : {65, 30000}) {
        const Result<QVariant> parsed = PropertyList::parse(nested(levels, "<array>", "</array>"));
        ASSERT_FALSE(parsed.ok()) << levels;
        // Checks the reason too, since a document refused for some other mistake would pass the
        // test above just as well.
        EXPECT_TRUE(parsed.error().localizedDescription().contains(QStringLiteral("nested deeper than 64 levels")));
    }
    EXPECT_FALSE(PropertyList::parse(dictionaries(65)).ok());

    // What the reader refuses is never written.
    QVariant deep = QVariantList();
    // Starts with one empty list and wraps it 64 times, which makes 65 levels, one more than the
    // reader accepts.
    for (int i = 0; i < 64; ++i)
        deep = QVariantList{deep};
    EXPECT_FALSE(PropertyList::serialize(deep).ok());
    EXPECT_TRUE(PropertyList::serialize(QVariantList{QVariantMap{}}).ok());
}

TEST(PropertyList, FileIsWrittenAtomicallyWithItsMode)
{
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/boxInfo.plist");
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{QStringLiteral("a"), 1}}, 0600).ok());
    // Writes over the existing file with another mode. A mode applied only to new files would
    // leave 0600 here and fail the check below.
    ASSERT_TRUE(PropertyList::writeFile(path, QVariantMap{{QStringLiteral("a"), 2}}, 0644).ok());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(PropertyList::readFile(path)->toMap().value(QStringLiteral("a")).toInt(), 2);
    // Hidden entries are listed as well, so a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("boxInfo.plist")})
        << "no temporary file is left behind";
    EXPECT_FALSE(PropertyList::readFile(folder.path() + QStringLiteral("/missing.plist")).ok());
    // The parent folder has to exist already: writeFile reports an error instead of creating it.
    EXPECT_FALSE(PropertyList::writeFile(folder.path() + QStringLiteral("/no/such/folder.plist"), QVariantMap{}).ok());
}
