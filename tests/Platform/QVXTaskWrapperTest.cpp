/*
 * Runs real shell scripts through QVXTaskWrapper::run and checks the result it hands back: output,
 * exit status, and the flags that say how the run ended. The scripts are chosen to block, flood
 * their pipes or leave children behind, so a wrapper that neglects any of this hangs or fails. The
 * last test needs no process and covers the helpers that pick a line out of a program's output.
 */
#include "Platform/QVXTaskWrapper.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QString Shell = QStringLiteral("/bin/sh");

QVXTaskResult shell(const QString &script, const QVXTaskWrapper::Options &options = {})
{
    return QVXTaskWrapper::run(Shell, {QStringLiteral("-c"), script}, options);
}

bool processGone(const QByteArray &pid)
{
    // A process killed with its session may linger as a zombie of init for a moment.
    for (int tries = 0; tries < 100; ++tries) {
        // The third field of the stat file is the process state, and Z is a zombie. Splitting at
        // spaces finds it only while the program name has none, as with sleep. A file that cannot
        // be opened means the process is gone. With 100 tries 20 ms apart, the wait is about two
        // seconds.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
        if (!stat.open(QIODevice::ReadOnly) || stat.readAll().split(' ').value(2) == "Z")
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

TEST(QVXTaskWrapper, KeepsOutputAndErrorApartWithTheExitStatus)
{
    const QVXTaskResult result = shell(QStringLiteral("echo out; echo err >&2; exit 3"));
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.standardOutput, "out\n");
    EXPECT_EQ(result.standardError, "err\n");
}

TEST(QVXTaskWrapper, RunsWithoutTerminalOrInputInASessionOfItsOwn)
{
    // Field 6 of /proc/<pid>/stat is the session; a session leader's is its own pid.
    const QVXTaskResult result = shell(QStringLiteral("cat; test -t 0 && echo terminal; "
                                                      "echo $$; cut -d' ' -f6 /proc/$$/stat"));
    ASSERT_TRUE(result.succeeded()) << result.standardError.toStdString();
    const QList<QByteArray> lines = result.standardOutput.trimmed().split('\n');
    // With no input cat ends at once and prints nothing, so only the shell's pid and its session
    // remain. Any input read, or the word "terminal", would add a line.
    ASSERT_EQ(lines.size(), 2) << "no input read, no terminal: " << result.standardOutput.toStdString();
    EXPECT_EQ(lines.at(0), lines.at(1));
}

TEST(QVXTaskWrapper, KeepsOutputUpToItsLimitAndReadsTheRest)
{
    QVXTaskWrapper::Options options;
    // The limit counts for each channel separately: both keep 1000 bytes instead of sharing them.
    options.mostOutputBytes = 1000;
    // 200 kB on each channel: more than a pipe holds, so the program would block if nobody read on.
    const QVXTaskResult result = shell(QStringLiteral("head -c 200000 /dev/zero; head -c 200000 /dev/zero >&2"), options);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput.size(), 1000);
    EXPECT_EQ(result.standardError.size(), 1000);
    EXPECT_TRUE(result.outputCut);
}

TEST(QVXTaskWrapper, ALateProgramIsKilledWithWhatItStarted)
{
    QVXTaskWrapper::Options options;
    options.timeout = std::chrono::milliseconds(300);
    // The shell prints the pid of its background child and then waits, so it is still running
    // after 300 ms. That pid has to survive in the output of a run that timed out, because
    // processGone looks it up.
    const QVXTaskResult result = shell(QStringLiteral("sleep 60 & echo $!; wait"), options);
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.exitStatus, -1);
    EXPECT_TRUE(processGone(result.standardOutput)) << "the program's own child ends too";
}

TEST(QVXTaskWrapper, TheCallersStopEndsIt)
{
    std::atomic<bool> stop{false};
    QVXTaskWrapper::Options options;
    // Far longer than the test should take, so only the stop flag can end the program early, and
    // timedOut has to stay false.
    options.timeout = std::chrono::minutes(5);
    options.stop = &stop;
    std::thread stopper([&stop] {
        QThread::msleep(200);
        stop = true;
    });
    const QVXTaskResult result = shell(QStringLiteral("sleep 60"), options);
    stopper.join();
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
}

TEST(QVXTaskWrapper, AProgramThatCannotStartSaysWhy)
{
    const QVXTaskResult result = QVXTaskWrapper::run(QStringLiteral("/nonexistent/program"), {});
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.whyNotStarted.isEmpty());
    EXPECT_FALSE(result.succeeded());
}

TEST(QVXTaskWrapper, FirstAndLastLinesSkipBlankOnes)
{
    // The indentation and the carriage return must be trimmed off, and the blank lines at both
    // ends passed over. A line holding only a space counts as blank too.
    const QByteArray text = "\n  lpadmin: Printer drivers are deprecated.\r\nlpadmin: Forbidden\n\n";
    EXPECT_EQ(QVXTaskWrapper::firstLine(text), QStringLiteral("lpadmin: Printer drivers are deprecated."));
    EXPECT_EQ(QVXTaskWrapper::lastLine(text), QStringLiteral("lpadmin: Forbidden"));
    EXPECT_EQ(QVXTaskWrapper::lastLine("\n \n"), QString());
}
