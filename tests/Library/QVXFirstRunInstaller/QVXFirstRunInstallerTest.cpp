#include "Library/QVXFirstRunInstaller/QVXFirstRunInstaller.h"

#include "Library/QVXFirstRunInstaller/TarnwickCommands.h"
#include "Platform/Paths.h"
#include "tests/Library/QVXFirstRunInstaller/InstalledItems.h"
#include "tests/Library/QVXHelperTool/HelperToolTesting.h"
#include "tests/support/StandInPolkitAuthority.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestDesktopSession.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Stand = StandInPolkitAuthority::Answer;
using State = QVXFirstRunInstallerItemCheck::State;
const QString InstallAction = QStringLiteral("de.wexmure.parlovoSuite.install");

StandInPolkitAuthority &authority()
{
    // Created at the first call and kept until the program ends, so the tests talk to one
    // authority on one bus.
    static StandInPolkitAuthority instance(TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus().address());
    return instance;
}

QByteArray prepareFoldersScript()
{
    QFile script(QStringLiteral(PREPARE_FOLDERS_SCRIPT));
    EXPECT_TRUE(script.open(QIODevice::ReadOnly));
    return script.readAll();
}

class QVXFirstRunInstallerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so no test goes on without
        // the authority.
        ASSERT_TRUE(authority().isRunning());
        InstalledItems::writeCopies(prepareFoldersScript());
    }

    QList<QVXFirstRunInstaller::PutBack> putBack()
    {
        // The items are checked anew at each call, so a second call sees what the first one
        // repaired. The wait matters because the tool replies before prepare-folders has finished;
        // without it a test could look at folders not yet made.
        const auto outcome = QVXFirstRunInstaller::putBack(QVXFirstRunInstaller::checkItems(), socket.path());
        socket.waitUntilServed();
        return outcome;
    }

    TemporaryEnvironment environment;
    ToolSocket socket{Tarnwick::ToolName, Tarnwick::commands()};
};

TEST_F(QVXFirstRunInstallerTest, WhatIsMissingIsPutBackFromTheCopies)
{
    if (!HelperToolTesting::otherAccount("nobody") || !QVXFirstRunInstallerItems::groupId(InstalledItems::itemAt(Paths::hostDefaultsFolder())))
        GTEST_SKIP() << "prepare-folders gives folders to root:lpadmin, which needs root of the system and that group";
    authority().answer(InstallAction, Stand::Challenge, Stand::Authorized);
    // The copies do not count as installed, so files and folders alike are Missing here.
    for (const QVXFirstRunInstallerItemCheck &check : QVXFirstRunInstaller::checkItems())
        EXPECT_EQ(check.state, State::Missing) << qPrintable(check.item.path());

    const QList<QVXFirstRunInstaller::PutBack> outcome = putBack();
    QStringList asked;
    for (const QVXFirstRunInstaller::PutBack &item : outcome) {
        asked.append(QFileInfo(item.path).fileName());
        EXPECT_TRUE(item.result.ok()) << qPrintable(item.path);
    }
    // Seven items make five requests: the four files in the table's order, then one
    // prepare-folders for all three folders.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("wexmurefax"), QStringLiteral("parlovo-faxfilter"), QStringLiteral("Pendrix"),
                                  QStringLiteral("parlovo FRITZ!Box.ppd.gz"), QStringLiteral("prepare-folders")}))
        << "the folders through one run of the script";
    for (const QVXFirstRunInstallerItemCheck &check : QVXFirstRunInstaller::checkItems())
        EXPECT_TRUE(check.isRight()) << qPrintable(check.reason);

    // Once right, nothing is asked for.
    EXPECT_TRUE(putBack().isEmpty());
}

TEST_F(QVXFirstRunInstallerTest, OnlyWhatIsWrongIsAskedFor)
{
    if (!InstalledItems::installAll())
        GTEST_SKIP() << "giving the host-defaults folder to root:lpadmin needs root of the system and the group lpadmin";
    authority().answer(InstallAction, Stand::Challenge, Stand::Authorized);
    // The mode is already right, so the damaged content alone must lead to the request. One result
    // also means that the script is not run when the folders are fine.
    TestFiles::write(InstalledItems::fileItem(QStringLiteral("Pendrix")).path(), "damaged\n", 0755);
    const QList<QVXFirstRunInstaller::PutBack> outcome = putBack();
    ASSERT_EQ(outcome.size(), 1);
    EXPECT_EQ(outcome.first().path, InstalledItems::fileItem(QStringLiteral("Pendrix")).path());
    EXPECT_TRUE(outcome.first().result.ok());
    EXPECT_TRUE(QVXFirstRunInstallerItems::check(InstalledItems::fileItem(QStringLiteral("Pendrix"))).isRight());
}

TEST_F(QVXFirstRunInstallerTest, ADismissedPromptAsksNoMore)
{
    authority().answer(InstallAction, Stand::Challenge, Stand::Dismissed);
    const QList<QVXFirstRunInstaller::PutBack> outcome = putBack();
    // Four files and one script. After the first prompt is dismissed the other four are reported
    // as dismissed too, without asking the authority again.
    ASSERT_EQ(outcome.size(), 5);
    for (const QVXFirstRunInstaller::PutBack &item : outcome) {
        ASSERT_FALSE(item.result.ok());
        EXPECT_TRUE(item.result.error().is(QVXFirstRunInstallerErrorDomain, QVXHelperToolPromptDismissed));
    }
    EXPECT_EQ(authority().checks().size(), 1) << "one prompt, not five";
    EXPECT_EQ(QVXFirstRunInstaller::checkItems().first().state, State::Missing);
}

TEST_F(QVXFirstRunInstallerTest, WithoutTheToolNothingIsPutBack)
{
    const QList<QVXFirstRunInstaller::PutBack> outcome =
        QVXFirstRunInstaller::putBack(QVXFirstRunInstaller::checkItems(), socket.path() + QStringLiteral(".gone"));
    // An empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(outcome.isEmpty());
    for (const QVXFirstRunInstaller::PutBack &item : outcome)
        EXPECT_FALSE(item.result.ok());
    EXPECT_EQ(QVXFirstRunInstaller::defaultToolSocket(), Paths::tarnwickSocket());
}

} // namespace
