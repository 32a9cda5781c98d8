/*
 * Checks the shared fax log by writing events through FaxLog and reading the file back: the seven
 * tab-separated fields, the default texts, the stripping and cutting of fields, rotation, and
 * several writers at once. A FaxLog takes job, user and title from its context, while the number
 * is set later and shows up from then on. The fixture's environment supplies the log folder, the
 * status lines and the fixed time the expected lines contain, so it has to exist before anything
 * is logged.
 */
#include "tests/wexmurefax/BackendTestEnvironment.h"
#include "wexmurefax/FaxLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <latch>
#include <thread>
#include <vector>

namespace {

FaxJobContext job42(const QString &title = QStringLiteral("Budget 2010"))
{
    return FaxJobContext{QStringLiteral("42"), QStringLiteral("urn:uuid:42"), QStringLiteral("alice"), title};
}

// The newline at the end of the last line leaves an empty piece after the split, which is dropped.
// A last line without its newline is kept, so a torn write still shows up, and an empty file gives
// an empty list.
QList<QByteArray> logLines(const QString &path = FaxLog::logPath())
{
    QList<QByteArray> lines = BackendTestEnvironment::contents(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class FaxLogTest : public ::testing::Test
{
protected:
    BackendTestEnvironment backend;
};

} // namespace

TEST_F(FaxLogTest, WritesOneTabSeparatedLinePerEvent)
{
    // The %s in the title must come through as plain text and not be taken for a format.
    FaxLog log(job42(QStringLiteral("100%s done")));
    log.faxLogSessionResult(QVXFaxLogDocumentDialing);
    // Set after the first event, so the Dialing line has an empty number field and the later lines
    // carry the number.
    log.setNumber(QStringLiteral("00301234567"));
    log.faxLogConnectionResult(QVXFaxLogConnectionLineEstablished);
    // Pages are passed as an index from zero: 2 is logged as "Page 3".
    log.faxLogPageResult(2, QVXFaxLogPageSent);
    log.faxLogConnectionResult(QVXFaxLogConnectionFailed, QStringLiteral("CAPI disconnect: cause #%1 (0x%2)").arg(16).arg(QStringLiteral("3490")));
    log.faxLogSessionResult(QVXFaxLogDocumentFailed);

    EXPECT_EQ(logLines(), (QList<QByteArray>{
        "2026-03-01 14:05:07.123\tJob 42\talice\t\tDocument '100%s done'\t5\tDialing",
        "2026-03-01 14:05:07.123\tJob 42\talice\t00301234567\tConnection\t101\tLine connection established",
        "2026-03-01 14:05:07.123\tJob 42\talice\t00301234567\tPage 3\t0\tTransmitted successful",
        "2026-03-01 14:05:07.123\tJob 42\talice\t00301234567\tConnection\t100\tCAPI disconnect: cause #16 (0x3490)",
        "2026-03-01 14:05:07.123\tJob 42\talice\t00301234567\tDocument '100%s done'\t7\tTransmission failed",
    }));
    // The mask 07777 takes in the set-id and sticky bits, so the test fails on those as well as on
    // wrong access rights.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(FaxLog::logPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u) << "every user's application reads the shared log";
}

TEST_F(FaxLogTest, LocalTimeWithMilliseconds)
{
    // The offset in a POSIX TZ string counts westwards, so CET-1 is UTC+1, and July falls into
    // CEST at UTC+2: 21:59:58.007 UTC becomes 23:59:58.007. The C library takes the new value in
    // with tzset().
    backend.environment.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3"); // Central European time without tzdata
    ::tzset();
    FaxLog log(job42());
    EXPECT_TRUE(log.formatLine(QDateTime(QDate(2026, 7, 1), QTime(21, 59, 58, 7), Qt::UTC), "x")
                    .startsWith("2026-07-01 23:59:58.007\tJob 42\t"));
}

TEST_F(FaxLogTest, DefaultTexts)
{
    // The kind has to go with the code, as one number has several meanings: 7 is "Transmission
    // failed" for a document but "Connection dropped" for a connection.
    struct Case { FaxLog::Kind kind; int code; const char *text; };
    const Case cases[] = {
        {FaxLog::Kind::Document, 0, "Transmitted successful"},
        {FaxLog::Kind::Document, 1, "Transmission had minor errors, assuming success"},
        {FaxLog::Kind::Document, 2, "Transmission failed"},
        {FaxLog::Kind::Document, 3, "Transmitted successful, starting next copy"},
        {FaxLog::Kind::Document, 4, "Transmission had minor errors, assuming success and starting next copy"},
        {FaxLog::Kind::Document, 5, "Dialing"},
        {FaxLog::Kind::Document, 6, "Transmission failed, will retry"},
        {FaxLog::Kind::Document, 7, "Transmission failed"},
        {FaxLog::Kind::Connection, 100, "Connection failed"},
        {FaxLog::Kind::Connection, 101, "Line connection established"},
        {FaxLog::Kind::Connection, 102, "Fax connection established"},
        {FaxLog::Kind::Connection, 103, "Disconnected"},
        {FaxLog::Kind::Connection, 7, "Connection dropped"},
        {FaxLog::Kind::Page, 0, "Transmitted successful"},
        {FaxLog::Kind::Page, 1, "Transmission had minor errors, assuming success"},
        {FaxLog::Kind::Page, 6, "Transmission failed, will retry"},
        {FaxLog::Kind::Page, 3, "Transmission failed"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FaxLog::defaultText(c.kind, c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST_F(FaxLogTest, NoFieldCanForgeALineOrAnotherUser)
{
    // Line ends as C0, as C1 (NEL, CSI) and as Unicode separators: readers that split lines at any of them.
    FaxJobContext forged{QStringLiteral("42"), {}, QStringLiteral("bob\n2026-03-01 14:05:07.123\tJob 1\talice"),
                         QStringLiteral("Invoice\t1\r\nf\u0085a\u2028k\u2029e\u009b")};
    FaxLog log(forged);
    log.setNumber(QStringLiteral("030\t123\n4\x7f\u0080"));
    log.faxLogSessionResult(QVXFaxLogDocumentSent, QStringLiteral("done\nJob\u2028 1\u0085"));

    const QList<QByteArray> lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    const QList<QByteArray> fields = lines.first().split('\t');
    ASSERT_EQ(fields.size(), 7);
    // Control characters vanish from every field, but only in the user field do blanks become
    // dashes, since it must stay a single word. The title and the text may keep theirs, as
    // "doneJob 1" shows.
    EXPECT_EQ(fields.at(2), "bob2026-03-01-14:05:07.123Job-1alice");
    EXPECT_EQ(fields.at(3), "0301234");
    EXPECT_EQ(fields.at(4), "Document 'Invoice1fake'");
    EXPECT_EQ(fields.at(6), "doneJob 1");
    // The application takes the fifth blank-separated word as the line's user.
    const QStringList words = QString::fromUtf8(lines.first()).split(QRegularExpression(QStringLiteral("\\s+")));
    // The words before it are the date, the time, "Job" and "42".
    EXPECT_EQ(words.at(4), QStringLiteral("bob2026-03-01-14:05:07.123Job-1alice"));
}

TEST_F(FaxLogTest, NumberAndEntryAreCutOnCharacterBoundaries)
{
    FaxLog log(job42(QString(700, QChar(0x00E4))));
    // The 19 digits take 19 bytes and the ä two more, which makes 21. The cut ends the number
    // there: the 9 behind the ä would have fitted but is not pulled forward.
    log.setNumber(QStringLiteral("0123456789012345678ä9"));
    EXPECT_EQ(log.number(), QStringLiteral("0123456789012345678")) << "the ä does not fit in 20 bytes";
    log.faxLogSessionResult(QVXFaxLogDocumentSent, QString(700, QChar(0x00F6)));

    const QByteArray line = logLines().value(0);
    const QList<QByteArray> fields = line.split('\t');
    ASSERT_EQ(fields.size(), 7) << "a long title leaves the code and the text their fields";
    // The limit covers title, code and text together with the two tabs between them, so they are
    // joined again before measuring.
    const QByteArray entry = fields.mid(4).join('\t');
    EXPECT_LE(entry.size(), FaxLog::MaxEntryBytes);
    // A two-byte ö that no longer fits leaves one byte unused at most.
    EXPECT_GE(entry.size(), FaxLog::MaxEntryBytes - 1) << "the text takes what the title left";
    // A character cut in half would be decoded as a replacement character and come back as other
    // bytes.
    EXPECT_EQ(QString::fromUtf8(entry).toUtf8(), entry) << "valid UTF-8";
    EXPECT_TRUE(fields.at(4).startsWith("Document 'ää") && fields.at(4).endsWith("ä'"));
    // The 11 are the bytes around the title: "Document", a blank and two quotes.
    EXPECT_LE(fields.at(4).size(), FaxLog::MaxTitleBytes + 11);
    EXPECT_EQ(fields.at(5), "0");
    EXPECT_TRUE(fields.at(6).startsWith("öö"));
}

TEST_F(FaxLogTest, RotatesOnceTheLogHasGrownBeyondTheLimit)
{
    ASSERT_TRUE(BackendTestEnvironment::write(FaxLog::previousLogPath(), "older generation\n"));
    // The size is exactly RotationSize, newline included.
    ASSERT_TRUE(BackendTestEnvironment::write(FaxLog::logPath(), QByteArray(FaxLog::RotationSize - 1, 'x') + '\n'));
    FaxLog log(job42());

    log.faxLogConnectionResult(QVXFaxLogConnectionLineEstablished);
    EXPECT_GT(QFileInfo(FaxLog::logPath()).size(), FaxLog::RotationSize) << "exactly the limit is not rotated";
    EXPECT_EQ(BackendTestEnvironment::contents(FaxLog::previousLogPath()), "older generation\n");

    // The size is looked at before a line is written, so the line above still went into the old
    // file and took it over the limit; the next one finds it too large and starts a new file.
    const qint64 full = QFileInfo(FaxLog::logPath()).size();
    log.faxLogConnectionResult(QVXFaxLogConnectionFaxEstablished);
    EXPECT_EQ(QFileInfo(FaxLog::previousLogPath()).size(), full) << "the old log replaced the older generation";
    const QList<QByteArray> lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith("\tConnection\t102\tFax connection established"));
}

TEST_F(FaxLogTest, ALogThatCannotBeOpenedCostsOnlyTheLine)
{
    const QString elsewhere = backend.environment.path() + QStringLiteral("/elsewhere.log");
    ASSERT_TRUE(BackendTestEnvironment::write(elsewhere, "kept\n"));
    // A symlink in the place of the log must make the open fail: the line is lost and one status
    // message tells of it, but the job goes on.
    ASSERT_TRUE(QFile::link(elsewhere, FaxLog::logPath()));
    FaxLog log(job42());
    log.faxLogSessionResult(QVXFaxLogDocumentDialing);
    EXPECT_EQ(BackendTestEnvironment::contents(elsewhere), "kept\n") << "never written through a symlink";
    EXPECT_EQ(backend.status.startingWith("ERROR: error opening log file: ").size(), 1);

    // Removes the link and not its target. The same FaxLog then tries again, which shows that the
    // file is opened anew for an event and a failure is not remembered.
    ASSERT_TRUE(QFile::remove(FaxLog::logPath()));
    ASSERT_TRUE(QDir(Paths::sharedFaxFolder()).removeRecursively());
    log.faxLogSessionResult(QVXFaxLogDocumentDialing);
    EXPECT_TRUE(backend.status.contains("ERROR: error opening log file: 2")) << "missing folder: ENOENT";
}

TEST_F(FaxLogTest, BackendsRotatingAtOnceKeepEveryLineAndOneRotation)
{
    // The log is due for rotation when every writer starts: exactly one of them
    // may rotate it, and no line of either generation may be lost or torn.
    constexpr int writers = 6;
    constexpr int linesEach = 150;
    const QByteArray filler = QByteArray(999, 'x') + '\n';
    // One line more than fits puts the size above the limit, as a file of exactly that size would
    // not be rotated.
    const int fillerLines = int(FaxLog::RotationSize / filler.size()) + 1;
    ASSERT_TRUE(BackendTestEnvironment::write(FaxLog::logPath(), filler.repeated(fillerLines)));

    // Holds every writer until all have built their FaxLog, so that the first writes and the
    // rotation really collide.
    std::latch start(writers);
    auto writeLines = [&](int writer) {
        const QString id = QString::number(writer);
        // Each thread has its own FaxLog, as separate backends would, so the writers share nothing
        // but the file. The long title makes a line that was written in pieces easier to catch.
        FaxLog log(FaxJobContext{id, {}, QStringLiteral("user") + id, QString(300, QLatin1Char('t'))});
        start.arrive_and_wait();
        for (int i = 0; i < linesEach; ++i)
            log.faxLogPageResult(i, QVXFaxLogPageSent);
    };
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer)
        threads.emplace_back(writeLines, writer);
    for (std::thread &thread : threads)
        thread.join();

    const QList<QByteArray> previous = logLines(FaxLog::previousLogPath());
    // A second rotation would have put a newer log in the place of the filler lines.
    EXPECT_EQ(previous.count(filler.chopped(1)), fillerLines) << "the full log became the previous generation whole";
    // Both generations are counted, as a line may end up in either; 6 writers with 150 lines each
    // make 900.
    QList<QByteArray> written = logLines() + previous;
    written.removeAll(filler.chopped(1));
    ASSERT_EQ(written.size(), writers * linesEach);
    for (const QByteArray &line : written) {
        // Six tabs make seven fields; two lines run together or a line torn apart would give
        // another number.
        ASSERT_EQ(line.count('\t'), 6) << line.constData();
        EXPECT_TRUE(line.endsWith("\t0\tTransmitted successful"));
    }
}
