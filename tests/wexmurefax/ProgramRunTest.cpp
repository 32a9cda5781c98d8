/*
 * Runs small system programs through runProgram and judges from their output how they were
 * started: with which arguments, account, groups and scheduling policy.
 */
#include "CAPI20/RealTimeThread.h"
#include "wexmurefax/ProgramRun.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

// The scheduling policy of the program that reads it: field 41 of /proc/self/stat.
int policyOf(const QByteArray &stat)
{
    // The program name in parentheses may itself contain spaces, so the split starts after the
    // last ')' and its space. The first part is then field 3, which puts field 41 at index 41 - 3
    // = 38.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(41 - 3).toInt();
}

TEST(ProgramRunTest, RunsTheProgramWithItsArgumentsNeverThroughAShell)
{
    // A shell would split or expand these strings; echo printing them unchanged shows that none
    // was involved.
    const ProgramRun run = runProgram(QStringLiteral("/bin/echo"), {QStringLiteral("a b"), QStringLiteral("$HOME;|")});
    EXPECT_TRUE(run.succeeded());
    EXPECT_EQ(run.output, "a b $HOME;|\n");
    EXPECT_EQ(ProgramRun::commandLine(QStringLiteral("/bin/echo"), {QStringLiteral("a b"), QStringLiteral("c")}),
              QStringLiteral("/bin/echo \"a b\" c"));
    EXPECT_FALSE(runProgram(QStringLiteral("/nonexistent/program"), {}).started);
}

TEST(ProgramRunTest, ConvertersRunAsTheUnprivilegedAccountAtNormalPriority)
{
    const Result<std::optional<ProgramAccount>> account = unprivilegedAccount();
    if (::geteuid() != 0)
        GTEST_SKIP() << "dropping privileges needs root (as CUPS runs the backend)";
    ASSERT_TRUE(account.ok()) << qPrintable(account.error().localizedDescription());
    if (!account->has_value())
        GTEST_SKIP() << "root of a user namespace without the account " << UnprivilegedAccountName;

    // On a thread with the call's real-time priority, as the backend's next copy is prepared.
    std::thread caller([&] {
        // Child processes inherit a real-time policy by default, so SCHED_OTHER below shows that
        // runProgram resets it.
        if (!RealTimeThread::raiseCurrentThread()) {
            ADD_FAILURE() << "real-time priority refused to root";
            return;
        }
        const ProgramRun uid = runProgram(QStringLiteral("/usr/bin/id"), {QStringLiteral("-u")}, {}, *account);
        // A failed ASSERT returns from the lambda only, so the thread is still joined.
        ASSERT_TRUE(uid.succeeded()) << uid.output.constData();
        EXPECT_EQ(uid.output.trimmed().toUInt(), (*account)->uid);
        const ProgramRun groups = runProgram(QStringLiteral("/usr/bin/id"), {QStringLiteral("-G")}, {}, *account);
        EXPECT_EQ(groups.output.trimmed(), QByteArray::number((*account)->gid)) << "no group of root's kept";
        const ProgramRun stat = runProgram(QStringLiteral("/bin/cat"), {QStringLiteral("/proc/self/stat")}, {}, *account);
        ASSERT_TRUE(stat.succeeded());
        EXPECT_EQ(policyOf(stat.output), SCHED_OTHER) << stat.output.constData();
    });
    caller.join();
}

} // namespace
