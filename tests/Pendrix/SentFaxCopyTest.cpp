/*
 * Runs the print filter that keeps a copy of each sent job while passing the data on. Most tests
 * call SentFaxCopy::run with file descriptors for input and output, and then compare the copy in
 * the output folder and the output itself with the data sent in. A temporary environment, a fixed
 * time zone and a manual clock make the copy's file name predictable. The last test starts the
 * real program and talks to it through its standard streams.
 */
#include "Pendrix/SentFaxCopy.h"

#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryEnvironment.h"
#include "wexmurefax/FaxRecordText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (char &b : bytes)
        b = static_cast<char>(QRandomGenerator::global()->generate());
    return bytes;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // An unreadable file looks the same as an empty one, which is why the tests count the copies
    // before they compare contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SentFaxCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The C library keeps the zone it has read, so the variable has to be set before tzset().
        environment.set("TZ", "Europe/Berlin");
        ::tzset();
        // The copy's name contains the current time, which stands still with this clock.
        Clock::install(clock);
        QDir().mkpath(SentFaxCopy::outputFolder());
    }

    void TearDown() override
    {
        Clock::install(nullptr);
        ::tzset();
    }

    // Runs the filter with `data` as its input; the output ends up in `output`.
    int run(const QList<QByteArray> &arguments, const QByteArray &data)
    {
        const QString inputPath = environment.path() + QStringLiteral("/input");
        QFile input(inputPath);
        // The tests expect 0 or 1 from the filter, so -1 shows that the input could not even be
        // prepared.
        if (!input.open(QIODevice::WriteOnly) || input.write(data) != data.size())
            return -1;
        // QFile buffers its writes; closing brings the data to the disk before the file is opened
        // again for reading.
        input.close();
        const int in = ::open(QFile::encodeName(inputPath).constData(), O_RDONLY);
        // Truncated on each run, so that a test with several runs sees the output of the latest
        // one.
        const int out = ::open(QFile::encodeName(outputPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The pointers refer to the byte arrays in `arguments`, which outlive the call. No null
        // pointer closes the list; its length is passed instead.
        std::vector<const char *> argv;
        for (const QByteArray &argument : arguments)
            argv.push_back(argument.constData());
        const int status = SentFaxCopy::run(static_cast<int>(argv.size()), argv.data(), in, out);
        ::close(in);
        ::close(out);
        return status;
    }

    QString outputPath() const { return environment.path() + QStringLiteral("/output"); }

    QStringList copies() const { return QDir(SentFaxCopy::outputFolder()).entryList(QDir::Files); }

    TemporaryEnvironment environment;
    // 2010-03-01 13:05:07 UTC is 14:05:07 in Berlin.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime(QDate(2010, 3, 1), QTime(13, 5, 7), Qt::UTC));
};

// The order is that of a CUPS filter: program, job, user, title, copies and options. The slash in
// the title cannot be part of a file name.
const QList<QByteArray> SixArguments = {"Pendrix", "42", "anna", "Budget 2010/Q1", "1", "phone=0301234567"};

TEST_F(SentFaxCopyTest, CopiesTheJobByteForByteIntoTheFolderAndOnToTheOutput)
{
    for (const qsizetype size : {qsizetype(20000), qsizetype(0), qsizetype(8192), qsizetype(1)}) {
        SCOPED_TRACE(size);
        // The clock stands still and the arguments repeat, so each round would write the same file
        // name; the folder is emptied first.
        QDir(SentFaxCopy::outputFolder()).removeRecursively();
        QDir().mkpath(SentFaxCopy::outputFolder());
        const QByteArray data = randomBytes(size);

        EXPECT_EQ(run(SixArguments, data), 0);

        const QStringList written = copies();
        // An empty job still leaves a copy, which the comparison of contents alone would not show.
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(contents(SentFaxCopy::outputFolder() + QLatin1Char('/') + written.first()), data);
        EXPECT_EQ(contents(outputPath()), data);
    }
}

TEST_F(SentFaxCopyTest, NamesTheCopyAfterUserJobTitleAndLocalTime)
{
    ASSERT_EQ(run(SixArguments, "x"), 0);

    // The slash of the title has become an underscore, and the time carries its offset from UTC.
    EXPECT_EQ(copies(), QStringList{QStringLiteral("anna_Job_42_Budget 2010_Q1 - 2010-03-01 14:05:07 +0100.pdf")});
    const QString path = SentFaxCopy::outputFolder() + QLatin1Char('/') + copies().value(0);
    // Qt's permission flags use one hexadecimal digit for each class of users: 0x0070 is the group
    // and 0x0007 is everybody else.
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0) << "the copy is readable by its owner only";
}

TEST_F(SentFaxCopyTest, NamesAlwaysStayInTheFolderAndFitAFileName)
{
    const QDateTime now = clock->now();
    struct Case
    {
        QString user, job, title;
    };
    // The cases cover path separators in each part, a title of 600 bytes in UTF-8, and line breaks
    // and control characters, including those outside ASCII. CUPS reads lines beginning with
    // "ATTR:" on a filter's standard error as messages, so a name must not be able to start a new
    // line.
    const QList<Case> cases = {
        {QStringLiteral("../anna"), QStringLiteral("4/2"), QStringLiteral("../../etc/passwd")},
        {QStringLiteral("anna"), QStringLiteral("42"), QString(300, QChar(0x00E4))},  // two bytes each
        {QStringLiteral("anna"), QStringLiteral("42"), QStringLiteral("line\nATTR: marker-levels=1")},
        {QStringLiteral("anna"), QStringLiteral("42"), QStringLiteral("line\u2028ATTR:\u0085x\u2029y\u009b")},
    };
    for (const Case &c : cases) {
        const QString name = SentFaxCopy::outputFileName(c.user, c.job, c.title, now);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.contains(QLatin1Char('/')));
        EXPECT_FALSE(std::any_of(name.begin(), name.end(), FaxRecordText::isControlCharacter));
        // The limit counts bytes, not characters, as file systems do.
        EXPECT_LE(name.toUtf8().size(), SentFaxCopy::MaxFileNameBytes);
        // However long the title is, the time and the suffix are kept whole.
        EXPECT_TRUE(name.endsWith(QStringLiteral(" - 2010-03-01 14:05:07 +0100.pdf")));
        // Half of a surrogate pair would not survive the way through UTF-8 and back.
        EXPECT_TRUE(QString::fromUtf8(name.toUtf8()) == name) << "not cut inside a character";
    }
    // A user name of 300 letters leaves no room for the rest, and the result is then empty instead
    // of a name with the user cut short.
    EXPECT_TRUE(SentFaxCopy::outputFileName(QString(300, QLatin1Char('u')), QStringLiteral("1"), {}, now).isEmpty());
}

TEST_F(SentFaxCopyTest, ANamedFileIsCopiedAndPassedOnInsteadOfTheInput)
{
    const QByteArray data = randomBytes(20000);
    const QString named = environment.path() + QStringLiteral("/d00042-001");
    QFile file(named);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    file.close();

    // A seventh argument names the file to read, and the standard input is then left out of both
    // copy and output.
    EXPECT_EQ(run(SixArguments + QList<QByteArray>{QFile::encodeName(named)}, "ignored"), 0);

    const QStringList written = copies();
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(contents(SentFaxCopy::outputFolder() + QLatin1Char('/') + written.first()), data);
    EXPECT_EQ(contents(outputPath()), data);

    // A named file that cannot be opened is an error; the filter does not fall back to its input.
    EXPECT_EQ(run(SixArguments + QList<QByteArray>{"/nonexistent/d00042-001"}, "ignored"), 1);
}

TEST_F(SentFaxCopyTest, OtherArgumentCountsDoNothing)
{
    // With three arguments the filter reports success but writes neither a copy nor output.
    EXPECT_EQ(run({"Pendrix", "42", "anna"}, "data"), 0);
    EXPECT_TRUE(copies().isEmpty());
    EXPECT_TRUE(contents(outputPath()).isEmpty());
}

TEST_F(SentFaxCopyTest, FailsWhenTheCopyCannotBeWritten)
{
    // No folder: nothing is created on the way.
    QDir(SentFaxCopy::outputFolder()).removeRecursively();
    EXPECT_EQ(run(SixArguments, "data"), 1);
    EXPECT_FALSE(QDir(SentFaxCopy::outputFolder()).exists());

    // A symlink where the copy would go is not followed.
    QDir().mkpath(SentFaxCopy::outputFolder());
    const QString target = environment.path() + QStringLiteral("/elsewhere");
    // The clock has not moved, so this is exactly the name the next run will choose.
    const QString name = SentFaxCopy::outputFileName("anna", "42", "Budget 2010/Q1", clock->now());
    ASSERT_TRUE(QFile::link(target, SentFaxCopy::outputFolder() + QLatin1Char('/') + name));
    EXPECT_EQ(run(SixArguments, "data"), 1);
    // Writing through the link would have created the target, so its absence shows that the link
    // was not followed.
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(SentFaxCopyTest, FailsWhenTheNextFilterIsGone)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    // Writing to a pipe without a reader raises SIGPIPE, which would end the test program.
    // Ignored, it makes the write fail with an error that the filter can report.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    // Prepared by hand, because the fixture's run() sends the output to a file and not to a pipe.
    const QString inputPath = environment.path() + QStringLiteral("/input");
    QFile input(inputPath);
    ASSERT_TRUE(input.open(QIODevice::WriteOnly) && input.write("data") == 4);
    input.close();
    const int in = ::open(QFile::encodeName(inputPath).constData(), O_RDONLY);
    std::vector<const char *> argv;
    for (const QByteArray &argument : SixArguments)
        argv.push_back(argument.constData());

    EXPECT_EQ(SentFaxCopy::run(static_cast<int>(argv.size()), argv.data(), in, pipeEnds[1]), 1);

    ::close(in);
    ::close(pipeEnds[1]);
    std::signal(SIGPIPE, previous);
}

TEST_F(SentFaxCopyTest, TheProgramCopiesStandardInputToItsFileAndStandardOutput)
{
    // More than a pipe usually holds on Linux, so the program has to pass the data on in several
    // rounds.
    const QByteArray data = randomBytes(100000);
    QProcess filter;
    // The system adds the program's own name in front, which makes these five arguments six.
    filter.start(QStringLiteral(PENDRIX_PROGRAM),
                 {QStringLiteral("7"), QStringLiteral("anna"), QStringLiteral("Report"), QStringLiteral("1"), QString()});
    ASSERT_TRUE(filter.waitForStarted());
    filter.write(data);
    // Closing the channel is the end of input for the filter; without it the program would go on
    // waiting for data.
    filter.closeWriteChannel();
    ASSERT_TRUE(filter.waitForFinished(30000));

    EXPECT_EQ(filter.exitCode(), 0);
    EXPECT_EQ(filter.readAllStandardOutput(), data);
    const QStringList written = copies();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written.first().startsWith(QStringLiteral("anna_Job_7_Report - ")));
    EXPECT_EQ(contents(SentFaxCopy::outputFolder() + QLatin1Char('/') + written.first()), data);
    // CUPS takes the message level from the start of each line on standard error.
    const QByteArray log = filter.readAllStandardError();
    EXPECT_TRUE(log.startsWith("DEBUG: Pendrix: Started the Pendrix\n"));
    EXPECT_TRUE(log.contains("DEBUG: Pendrix: closing the file\n"));
}

} // namespace
