/*
 * Exercises the regex wrapper with patterns in POSIX extended syntax: what is captured, how
 * compile flags change a match, and what bad, null and empty patterns lead to. One table drives
 * the three matching methods over the same texts so that their answers must agree. Further tests
 * cover the string shortcuts, which compile a pattern for a single use, and one compiled pattern
 * used by several threads at once.
 */
#include "Library/TalvorenTools/Regex/QVXRegex.h"
#include "Library/TalvorenTools/Regex/QVXRegexStringAdditions.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct CaptureCase
{
    const char *name;
    QString pattern;
    QString text;
    // A match yields at least the whole matched text, so an empty list cannot be mistaken for one.
    QStringList expected;  // empty: no match
};

TEST(QVXRegex, CapturesTheWholeMatchThenEachGroup)
{
    // Patterns as the box analysis writes them: "\n\r" inside the brackets are
    // real line-end characters, not backslashes.
    const QString modelPattern = QStringLiteral("<table ([^>]*)tProdukt[^>]>([^d]*)d([^>]*)>([^<\n\r]*)");
    // The unescaped dots accept any separator. The first two numbers take exactly two digits, the
    // third two or more, and the last group takes the rest up to a tag or line end: 54.04.86-12345
    // gives 54, 04, 86 and -12345.
    const QString firmwarePattern = QStringLiteral(
        "(Firmware|Labor)(-| )(V|v)ersion[^[:digit:]]*([[:digit:]][[:digit:]]).([[:digit:]][[:digit:]])."
        "([[:digit:]][[:digit:]][[:digit:]]*)([^<\n\r]*)");
    // A group that took no part keeps its place as an empty string: (a)|(b) on "b" gives "b", "",
    // "b". In the model case the second group runs to the first d, so it holds the line end and
    // "<tr><t", and the d of "<td" is consumed by the pattern itself.
    const CaptureCase cases[] = {
        {"alternative groups", QStringLiteral("(a)|(b)"), QStringLiteral("b"), {"b", "", "b"}},
        {"session id", QStringLiteral("<input type=\"hidden\" name=\"sid\" value=\"([^>]*)\" id=\"uiPostSid\">"),
         QStringLiteral("<form>\n<input type=\"hidden\" name=\"sid\" value=\"5e55101d0000beef\" id=\"uiPostSid\">\n</form>"),
         {"<input type=\"hidden\" name=\"sid\" value=\"5e55101d0000beef\" id=\"uiPostSid\">", "5e55101d0000beef"}},
        {"model name stops at the line end", modelPattern,
         QStringLiteral("<table class=\"tProdukt\">\n<tr><td class=\"c1\">FRITZ!Box Fon WLAN 7170\n</td>"),
         {"<table class=\"tProdukt\">\n<tr><td class=\"c1\">FRITZ!Box Fon WLAN 7170", "class=\"", "\n<tr><t",
          " class=\"c1\"", "FRITZ!Box Fon WLAN 7170"}},
        {"lab firmware", firmwarePattern, QStringLiteral("<b>Labor-Version 54.04.86-12345</b>"),
         {"Labor-Version 54.04.86-12345", "Labor", "-", "V", "54", "04", "86", "-12345"}},
        {"release firmware", firmwarePattern, QStringLiteral(">FRITZ!Box 7390, Firmware-Version 29.04.80\r\n"),
         {"Firmware-Version 29.04.80", "Firmware", "-", "V", "29", "04", "80", ""}},
        {"model before the firmware", QStringLiteral(">([^<]*), (Firmware|Labor)"),
         QStringLiteral("<td>FRITZ!Box 7390, Firmware-Version 29.04.80</td>"),
         {">FRITZ!Box 7390, Firmware", "FRITZ!Box 7390", "Firmware"}},
        {"a dot takes a whole character", QStringLiteral("Gr(.)(.)e"), QStringLiteral("Grüße"), {"Grüße", "ü", "ß"}},
        {"brackets exclude a whole character", QStringLiteral("([^ü]*)ü(.*)"), QStringLiteral("Grüße €"),
         {"Grüße €", "Gr", "ße €"}},
        {"no match", QStringLiteral("Labor"), QStringLiteral("Firmware"), {}},
        {"text after a NUL is searched", QStringLiteral("b+"), QStringLiteral("a") + QChar(0) + QStringLiteral("bb"), {"bb"}},
    };
    for (const CaptureCase &each : cases) {
        // Names the case in any failure message, since all cases share the same checks.
        SCOPED_TRACE(each.name);
        const QVXRegex regex(each.pattern);
        const std::optional<QStringList> captured = regex.capturedSubstringsOfString(each.text);
        // Without a match all three methods have to say so, and there are no groups to compare.
        if (each.expected.isEmpty()) {
            EXPECT_FALSE(captured.has_value());
            EXPECT_FALSE(regex.matchesString(each.text));
            EXPECT_FALSE(regex.matchedSubstringOfString(each.text).has_value());
            continue;
        }
        // Guards the dereference below; a failure here ends the whole test, not just this case.
        ASSERT_TRUE(captured.has_value());
        EXPECT_EQ(*captured, each.expected);
        // groupCount() leaves out the whole match: the firmware pattern has 7 groups and returns 8
        // strings.
        EXPECT_EQ(regex.groupCount() + 1, captured->size());
        EXPECT_TRUE(regex.matchesString(each.text));
        EXPECT_EQ(regex.matchedSubstringOfString(each.text), each.expected.first());
    }
}

TEST(QVXRegex, CompileFlagsAreHonoured)
{
    EXPECT_TRUE(QVXRegex(QStringLiteral("telefonie"), REG_ICASE).matchesString(QStringLiteral("Telefonie")));
    EXPECT_FALSE(QVXRegex(QStringLiteral("telefonie")).matchesString(QStringLiteral("Telefonie")));
    // In "a b" the b follows a space, so no line starts with it even under REG_NEWLINE; in "a\nb"
    // it does.
    EXPECT_FALSE(QVXRegex(QStringLiteral("^b"), REG_NEWLINE).matchesString(QStringLiteral("a b")));
    EXPECT_TRUE(QVXRegex(QStringLiteral("^b"), REG_NEWLINE).matchesString(QStringLiteral("a\nb")));
    // Without the flag ^ holds only at the start of the text, not after a line end.
    EXPECT_FALSE(QVXRegex(QStringLiteral("^b")).matchesString(QStringLiteral("a\nb")));
    // Without REG_NEWLINE a bracket expression also takes line ends.
    EXPECT_EQ(QVXRegex(QStringLiteral("a[^x]*b")).matchedSubstringOfString(QStringLiteral("a\r\nb")), QStringLiteral("a\r\nb"));
    // Extended syntax is always on: "+" and "|" are operators.
    EXPECT_EQ(QVXRegex(QStringLiteral("x+|y")).matchedSubstringOfString(QStringLiteral("axxx")), QStringLiteral("xxx"));
}

TEST(QVXRegex, ABadPatternRaisesItsException)
{
    try {
        QVXRegex regex(QStringLiteral("("));
        // Reached only if the constructor accepts the unclosed bracket.
        FAIL() << "compiled";
    } catch (const QVXRegexException &exception) {
        EXPECT_TRUE(exception.reason().startsWith(QLatin1String("Could not compile regex \"(\": "))) << qPrintable(exception.reason());
        // The message must go on after the quoted pattern, with the reason for the refusal.
        EXPECT_GT(exception.reason().size(), QStringLiteral("Could not compile regex \"(\": ").size());
        EXPECT_EQ(QVXRegexException::name(), QStringLiteral("QVXRegexException"));
    }
    // The exception also passes through the factory and the string shortcuts, so their callers
    // have to expect it for an unclosed repetition or a reversed range.
    EXPECT_THROW(QVXRegex::regexWithPattern(QStringLiteral("a{2")), QVXRegexException);
    EXPECT_THROW(QVXRegexStringAdditions::matchedByPattern(QStringLiteral("x"), QStringLiteral("[z-a]")), QVXRegexException);
    // A null string gives no regex at all, an empty one gives a usable object. Callers of the
    // factory must check for nullptr.
    EXPECT_EQ(QVXRegex::regexWithPattern(QString()), nullptr);
    EXPECT_NE(QVXRegex::regexWithPattern(QStringLiteral("")), nullptr);
}

TEST(QVXRegex, StringShortcutsAndEscaping)
{
    using namespace QVXRegexStringAdditions;
    EXPECT_EQ(escapedPattern(QStringLiteral("1+1=2?")), QStringLiteral("1\\+1=2\\?"));
    const QString special = QStringLiteral("a^.[$()|*+?{b}\\c]");
    // The closing ] and } stay as they are: once their opening partners are escaped they have no
    // special meaning.
    EXPECT_EQ(escapedPattern(special), QStringLiteral("a\\^\\.\\[\\$\\(\\)\\|\\*\\+\\?\\{b}\\\\c]"));
    EXPECT_TRUE(matchedByPattern(QStringLiteral("x") + special + QStringLiteral("y"), escapedPattern(special)));
    // Had the dot stayed an operator it would have taken the X.
    EXPECT_FALSE(matchedByPattern(QStringLiteral("aX[$"), escapedPattern(QStringLiteral("a.[$"))));

    EXPECT_TRUE(matchedByPattern(QStringLiteral("id=\"uiPostPassword\""), QStringLiteral("id=\"uiPostPassword\"")));
    EXPECT_EQ(substringMatchedByPattern(QStringLiteral("Version 04.86"), QStringLiteral("[0-9]+\\.[0-9]+")), QStringLiteral("04.86"));
    EXPECT_EQ(substringsCapturedByPattern(QStringLiteral("key=value"), QStringLiteral("(.*)=(.*)")),
              (QStringList{"key=value", "key", "value"}));
    // Without a "=" nothing matches, so the result has no value, not a list of empty strings.
    EXPECT_FALSE(substringsCapturedByPattern(QStringLiteral("key"), QStringLiteral("(.*)=(.*)")).has_value());
    // Compiled without sub-expression reports, a pattern still matches but cuts nothing.
    EXPECT_FALSE(QVXRegex(QStringLiteral("a"), REG_NOSUB).matchedSubstringOfString(QStringLiteral("a")).has_value());

    // A placeholder object that reports itself as empty without being null; the two checks are not
    // interchangeable.
    EXPECT_TRUE(QVXRegex::null().isEmpty());
    EXPECT_FALSE(QVXRegex::null().isNull());
}

TEST(QVXRegex, OneCompiledPatternServesSeveralThreads)
{
    const std::shared_ptr<const QVXRegex> regex = QVXRegex::regexWithPattern(QStringLiteral("([0-9]+)-([a-z]+)"));
    std::vector<std::thread> workers;
    std::atomic<int> right{0};
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while the workers run; the rest is shared by
        // reference, which holds because every worker is joined before the test returns.
        workers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread and round has its own number, thread 3 in round 199 using 3199, so a
                // result mixed up between threads would be noticed.
                const QString text = QStringLiteral("x %1-abc y").arg(t * 1000 + i);
                const std::optional<QStringList> groups = regex->capturedSubstringsOfString(text);
                if (groups && groups->at(1) == QString::number(t * 1000 + i) && groups->at(2) == QLatin1String("abc"))
                    ++right;
            }
        });
    }
    // All workers must be finished before the count is read.
    for (std::thread &worker : workers)
        worker.join();
    // 4 threads times 200 rounds.
    EXPECT_EQ(right.load(), 800);
}

} // namespace
