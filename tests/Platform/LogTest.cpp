/*
 * Tests the shapes of log lines, the captures that collect them, and the two functions that
 * shorten or escape text from outside. Captures may overlap, and a line goes to each one open at
 * the time, from whichever thread it was written.
 */
#include "Platform/Log.h"

#include <QThread>

#include <gtest/gtest.h>

TEST(Log, LineFormats)
{
    EXPECT_EQ(Log::formatError(QStringLiteral("FritzMonitor"), QStringLiteral("lost")),
              QStringLiteral("ERROR <FritzMonitor> lost"));
    // Easily mixed up: an info line has "Info" inside the brackets after the name, while a notice
    // begins with INFO.
    EXPECT_EQ(Log::formatInfo(QStringLiteral("FritzBox"), QStringLiteral("found")), QStringLiteral("<FritzBox Info> found"));
    EXPECT_EQ(Log::formatNotice(QStringLiteral("QVXFritzDataManager"), QStringLiteral("x")),
              QStringLiteral("INFO <QVXFritzDataManager> x"));
    EXPECT_EQ(Log::formatTagged(QStringLiteral("QVXCAPIConnection"), QStringLiteral("y")),
              QStringLiteral("<QVXCAPIConnection> y"));
    EXPECT_EQ(Log::formatPrefixed(QStringLiteral("Menolin"), QStringLiteral("z")), QStringLiteral("Menolin: z"));
}

TEST(Log, CaptureSeesLinesFromEveryThread)
{
    Log::Capture capture;
    Log::error(QStringLiteral("TR064"), QStringLiteral("fault 820"));
    QThread *worker = QThread::create([] { Log::info(QStringLiteral("FritzBox"), QStringLiteral("from a worker")); });
    worker->start();
    // Waiting until the thread has ended makes sure its line is in the capture and comes second.
    // It also has to happen before the delete, as a QThread must not be destroyed while it runs.
    worker->wait();
    delete worker;
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("ERROR <TR064> fault 820"),
                                            QStringLiteral("<FritzBox Info> from a worker")}));
    EXPECT_TRUE(capture.contains(QStringLiteral("worker")));
    capture.clear();
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(Log, CaptureEndsWithItsScope)
{
    auto outer = std::make_unique<Log::Capture>();
    {
        Log::Capture inner;
        Log::tagged(QStringLiteral("A"), QStringLiteral("both"));
        EXPECT_EQ(inner.lines().size(), 1);
    }
    Log::tagged(QStringLiteral("A"), QStringLiteral("outer only"));
    // The outer capture holds both lines: the one it shared with the inner capture and the one
    // written after that was gone.
    EXPECT_EQ(outer->lines().size(), 2);
}

TEST(Log, ExcerptShortensOutsideText)
{
    const QString page = QString(500, QLatin1Char('x'));
    // The first 40 characters are kept and the full length, 500, is named, so a reader can tell
    // how much was left out.
    const QString shortened = Log::excerpt(page, 40);
    EXPECT_TRUE(shortened.startsWith(QString(40, QLatin1Char('x'))));
    EXPECT_TRUE(shortened.contains(QStringLiteral("500 characters")));
    // A line break and the blanks around it shrink to one space, and the ends are trimmed. The
    // text is under the limit, so no length is added.
    EXPECT_EQ(Log::excerpt(QStringLiteral(" a\n b "), 40), QStringLiteral("a b"));
}

TEST(Log, EscapedOutsideTextStaysOnOneLine)
{
    struct Case
    {
        QString text;
        QString logged;
    };
    // Line breaks and tabs get their usual letters, other control characters two hex digits, and
    // the line separator U+2028 the braced form. A backslash is doubled; without that, a path
    // holding "\n" would look the same as an escaped line break. Printable text beyond ASCII stays
    // readable.
    const QList<Case> cases{
        {QStringLiteral("done\nERROR <FritzBox> forged"), QStringLiteral("done\\nERROR <FritzBox> forged")},
        {QStringLiteral("a\r\tb"), QStringLiteral("a\\r\\tb")},
        {QStringLiteral("bell\x07 esc\x1b[31m del\x7f"), QStringLiteral("bell\\x07 esc\\x1b[31m del\\x7f")},
        {QStringLiteral("next\u0085line\u2028sep"), QStringLiteral("next\\x85line\\u{2028}sep")},
        {QStringLiteral("C:\\n is a path"), QStringLiteral("C:\\\\n is a path")},
        {QStringLiteral("Grüße 😀"), QStringLiteral("Grüße 😀")},
    };
    for (const Case &each : cases)
        EXPECT_EQ(Log::escaped(each.text), each.logged) << qPrintable(each.text);

    // The limit is 1000 when none is given, and the … comes on top of it. It counts UTF-16 units:
    // "ab😀" has four, so a limit of 3 would split the emoji, and the cut moves back to "ab".
    EXPECT_EQ(Log::escaped(QString(1500, QLatin1Char('x'))), QString(1000, QLatin1Char('x')) + QStringLiteral("…"));
    // A cut never leaves half of a character outside the basic plane.
    EXPECT_EQ(Log::escaped(QStringLiteral("ab😀"), 3), QStringLiteral("ab…"));
}
