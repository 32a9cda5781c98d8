#include "Platform/Authorization/Authorization.h"

#include "tests/support/StandInPolkitAuthority.h"
#include "tests/support/TestDesktopSession.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>
#include <unistd.h>

namespace {

using Authorization::Answer;
using Authorization::Interaction;
using Stand = StandInPolkitAuthority::Answer;

const QString Action = QStringLiteral("de.wexmure.parlovoSuite.test");

StandInPolkitAuthority &authority()
{
    static StandInPolkitAuthority instance(
        TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus().address());
    return instance;
}

TEST(Authorization, StartTimeIsField22AfterTheCommand)
{
    struct Case
    {
        QByteArray line;
        std::optional<quint64> startTime;
    };
    const QByteArray tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 20 21\n";
    const Case cases[] = {
        {"42 (parlovo)" + tail, 987654},
        // A command may hold blanks and parentheses: only the last ")" ends it.
        {"42 (a) b (c)) d)" + tail, 987654},
        {"42 (short) S 1 2 3", std::nullopt},
        {"no command at all", std::nullopt},
        {"42 (x) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 notanumber 20", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Authorization::startTimeFromStatLine(c.line), c.startTime) << c.line.constData();
}

TEST(Authorization, SubjectsAreLiveProcesses)
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const Authorization::Subject self = Authorization::Subject::ofThisProcess();
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_EQ(self.uid, ::getuid());
    EXPECT_EQ(self.startTime, Authorization::startTimeFromStatLine(stat.readAll()));
    EXPECT_GT(self.startTime, 0u);
    EXPECT_FALSE(Authorization::Subject::ofProcess(0, 0));
    EXPECT_FALSE(Authorization::Subject::ofProcess(std::numeric_limits<pid_t>::max(), 0)) << "no such process";
}

TEST(Authorization, TheAuthoritySeesTheSubjectAndWhetherItMayPrompt)
{
    ASSERT_TRUE(authority().isRunning());
    authority().answer(Action, Stand::Challenge, Stand::Authorized);
    const Authorization::Subject subject = Authorization::Subject::ofThisProcess();

    const Authorization::Decision quiet = Authorization::check(Action, subject, Interaction::None);
    EXPECT_EQ(quiet.answer, Answer::NotAuthorized);
    EXPECT_FALSE(quiet.held());
    EXPECT_FALSE(quiet.reason.isEmpty());
    EXPECT_TRUE(Authorization::check(Action, subject, Interaction::Allowed).held());

    const QList<StandInPolkitAuthority::Check> checks = authority().checks();
    ASSERT_EQ(checks.size(), 2);
    for (const StandInPolkitAuthority::Check &check : checks) {
        EXPECT_EQ(check.action, Action);
        EXPECT_EQ(check.subjectKind, QStringLiteral("unix-process"));
        EXPECT_EQ(check.pid, quint32(subject.pid));
        EXPECT_EQ(check.startTime, subject.startTime);
        EXPECT_EQ(check.uid, qint32(subject.uid));
    }
    EXPECT_FALSE(checks.at(0).interactionAllowed);
    EXPECT_TRUE(checks.at(1).interactionAllowed);
}

TEST(Authorization, RefusalsAndDismissedPromptsAreNotHeld)
{
    ASSERT_TRUE(authority().isRunning());
    authority().answer(QStringLiteral("refused"), Stand::NotAuthorized, Stand::NotAuthorized);
    authority().answer(QStringLiteral("dismissed"), Stand::Challenge, Stand::Dismissed);
    const Authorization::Subject subject = Authorization::Subject::ofThisProcess();

    const Authorization::Decision refused = Authorization::check(QStringLiteral("refused"), subject, Interaction::Allowed);
    EXPECT_EQ(refused.answer, Answer::NotAuthorized) << refused.reason.toStdString();
    EXPECT_EQ(Authorization::check(QStringLiteral("dismissed"), subject, Interaction::Allowed).answer, Answer::Dismissed);
    EXPECT_EQ(Authorization::check(QStringLiteral("not.in.the.table"), subject, Interaction::Allowed).answer,
              Answer::NotAuthorized);
}

TEST(Authorization, WithoutAnAuthorityTheRightIsNotHeld)
{
    // The test's system bus, with nobody owning polkit's name.
    TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus();
    const Authorization::Decision decision =
        Authorization::check(Action, Authorization::Subject::ofThisProcess(), Interaction::Allowed);
    EXPECT_EQ(decision.answer, Answer::Unavailable);
    EXPECT_FALSE(decision.held());
}

TEST(Authorization, WithoutASystemBusTheRightIsNotHeld)
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/parlovo-test-bus");
    const Authorization::Decision decision =
        Authorization::check(Action, Authorization::Subject::ofThisProcess(), Interaction::None);
    EXPECT_EQ(decision.answer, Answer::Unavailable);
    EXPECT_FALSE(decision.reason.isEmpty());
}

} // namespace
