/*
 * Tests the installer's table and the check that compares the disk with it. The plain tests look
 * at the rows and at the lookup by copy path. The fixture's tests start from a fully installed
 * tree, spoil chosen items and read the state that check reports for them. The last test also runs
 * the check in a forked child under another account, because the result depends on what the caller
 * may read.
 */
#include "Library/QVXFirstRunInstaller/QVXFirstRunInstallerItems.h"

#include "Platform/Accounts.h"
#include "Platform/Paths.h"
#include "tests/Library/QVXFirstRunInstaller/InstalledItems.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Item = QVXFirstRunInstallerItem;
using State = QVXFirstRunInstallerItemCheck::State;

TEST(QVXFirstRunInstallerItems, TheTableNamesEverySystemItemUnderTheRoot)
{
    TemporaryEnvironment environment;
    const QString root = environment.root();
    struct Expected
    {
        QString path;
        Item::Kind kind;
        mode_t mode;
        QString group;
    };
    // Paths are spelled out here instead of taken from Paths, so that a folder changed there shows
    // up as a difference. The order counts too, since the rows are compared by position.
    const QList<Expected> expected = {
        {root + QStringLiteral("/usr/lib/cups/backend/wexmurefax"), Item::Kind::File, 0700, QStringLiteral("root")},
        {root + QStringLiteral("/usr/lib/cups/filter/parlovo-faxfilter"), Item::Kind::File, 0755, QStringLiteral("root")},
        {root + QStringLiteral("/usr/lib/cups/filter/Pendrix"), Item::Kind::File, 0755, QStringLiteral("root")},
        {root + QStringLiteral("/usr/share/ppd/parlovo/parlovo FRITZ!Box.ppd.gz"), Item::Kind::File, 0644, QStringLiteral("root")},
        {root + QStringLiteral("/var/lib/parlovo Suite"), Item::Kind::Folder, 0755, QStringLiteral("root")},
        {root + QStringLiteral("/etc/parlovo"), Item::Kind::Folder, 02775, QStringLiteral("lpadmin")},
        {root + QStringLiteral("/var/cache/parlovo"), Item::Kind::Folder, 0700, QStringLiteral("root")},
    };
    const QList<Item> table = QVXFirstRunInstallerItems::table();
    // Must end the test on a mismatch, because the loop uses the table's index to read the
    // expected list.
    ASSERT_EQ(table.size(), expected.size());
    for (qsizetype i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table.at(i).path(), expected.at(i).path);
        EXPECT_EQ(table.at(i).kind, expected.at(i).kind) << qPrintable(expected.at(i).path);
        EXPECT_EQ(table.at(i).mode, expected.at(i).mode) << qPrintable(expected.at(i).path);
        EXPECT_EQ(table.at(i).groupName, expected.at(i).group) << qPrintable(expected.at(i).path);
    }
    EXPECT_EQ(table.first().copyPath(), Paths::installerFolder() + QStringLiteral("/wexmurefax"));
}

TEST(QVXFirstRunInstallerItems, OnlyACopyPathAsTheTableWritesItNamesAnItem)
{
    TemporaryEnvironment environment;
    const QString copies = Paths::installerFolder();
    EXPECT_EQ(QVXFirstRunInstallerItems::fileItemWithCopy(copies + QStringLiteral("/Pendrix"))->path(),
              Paths::cupsFilterFolder() + QStringLiteral("/Pendrix"));
    // The first three spellings lead to Pendrix's copy or add only a slash to it, yet they must
    // not match: the lookup goes by the exact text and does not tidy the path. prepare-folders
    // lies in the right folder but is no item of the table, and the installed path is not a copy's
    // path.
    for (const QString &other : {copies + QStringLiteral("/../installer/Pendrix"), copies + QStringLiteral("//Pendrix"),
                                 copies + QStringLiteral("/Pendrix/"), copies + QStringLiteral("/prepare-folders"),
                                 Paths::cupsFilterFolder() + QStringLiteral("/Pendrix"), QStringLiteral("Pendrix"), QString()})
        EXPECT_FALSE(QVXFirstRunInstallerItems::fileItemWithCopy(other)) << qPrintable(other);
}

// Each test gets a new environment and a complete tree in it. Where the host-defaults folder
// cannot get its group the tests are skipped, as that folder would be wrong before any test
// touched it.
class QVXFirstRunInstallerItemsCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!InstalledItems::installAll())
            GTEST_SKIP() << "giving the host-defaults folder to root:lpadmin needs root of the system and the group lpadmin";
    }

    static State stateOf(const QString &path)
    {
        return QVXFirstRunInstallerItems::check(InstalledItems::itemAt(path)).state;
    }

    TemporaryEnvironment environment;
};

TEST_F(QVXFirstRunInstallerItemsCheck, AnInstalledTreeIsRight)
{
    for (const QVXFirstRunInstallerItemCheck &check : QVXFirstRunInstallerItems::checkAll())
        EXPECT_TRUE(check.isRight()) << qPrintable(check.reason);
}

TEST_F(QVXFirstRunInstallerItemsCheck, EachFaultIsFound)
{
    const QString backend = InstalledItems::fileItem(QStringLiteral("wexmurefax")).path();
    const QString pendrix = InstalledItems::fileItem(QStringLiteral("Pendrix")).path();
    const QString filter = InstalledItems::fileItem(QStringLiteral("parlovo-faxfilter")).path();
    const QString description = InstalledItems::fileItem(QStringLiteral("parlovo FRITZ!Box.ppd.gz")).path();
    const QString settings = Paths::hostDefaultsFolder();
    const QString store = Paths::faxResumeStoreFolder();

    // Five items get one fault each and two stay untouched, so the states below also show that a
    // fault in one item does not spill over to another.
    ASSERT_TRUE(QFile::remove(pendrix));
    // 04700 is the table's 0700 plus the set-user-id bit 04000. The check has to compare that bit
    // as well as the nine permission bits.
    ASSERT_EQ(::chmod(QFile::encodeName(backend).constData(), 04700), 0);
    // The mode stays the table's 0644, so only the content is off. That is reported as Differs,
    // while a fault in mode, owner or kind is Wrong.
    TestFiles::write(description, "an older description\n", 0644);
    ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), 0775), 0); // the set-group-id bit lost
    ASSERT_TRUE(QDir(store).removeRecursively());
    ASSERT_TRUE(QFile::link(QStringLiteral("/tmp"), store));

    EXPECT_EQ(stateOf(pendrix), State::Missing);
    EXPECT_EQ(stateOf(backend), State::Wrong) << "set-user-id";
    EXPECT_EQ(stateOf(description), State::Differs);
    EXPECT_EQ(stateOf(settings), State::Wrong) << "no set-group-id";
    EXPECT_EQ(stateOf(store), State::Wrong) << "a link in the store's place is no folder";
    EXPECT_EQ(stateOf(Paths::sharedFaxFolder()), State::Right);
    EXPECT_EQ(stateOf(filter), State::Right);
}

TEST_F(QVXFirstRunInstallerItemsCheck, AnItemOfAnotherOwnerIsWrong)
{
    const QString filter = InstalledItems::fileItem(QStringLiteral("parlovo-faxfilter")).path();
    // The mode is set again afterwards, which leaves the owner as the only thing that is off.
    ASSERT_EQ(::chown(QFile::encodeName(filter).constData(), 65534, 0), 0);
    ::chmod(QFile::encodeName(filter).constData(), 0755);
    EXPECT_EQ(stateOf(filter), State::Wrong);
}

// The check as the application runs it: as a user who may not read the root-only backend.
State stateSeenBy(const Accounts::Account &account, const QString &path)
{
    // Giving up root cannot be undone, so a child process does it and the test process keeps its
    // rights. The state comes back as the child's exit code.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, since after setuid the process may no longer change it. Exit code
        // 100 marks a failed change and is kept apart from the states.
        if (::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
            ::_exit(100);
        ::_exit(int(QVXFirstRunInstallerItems::check(InstalledItems::itemAt(path)).state));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that crashed or could not change its account is reported here, before its exit code
    // is read as a state.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 100);
    return State(WEXITSTATUS(status));
}

TEST_F(QVXFirstRunInstallerItemsCheck, WhereTheBackendCannotBeReadItsSizeAndTimeTell)
{
    const std::optional<Accounts::Account> nobody = Accounts::named(QStringLiteral("nobody"));
    if (!nobody || !Accounts::canBecome(*nobody))
        GTEST_SKIP() << "needs root of the system to look as the account nobody";
    // Let nobody reach the items, as everybody reaches /usr/lib/cups/backend.
    ASSERT_EQ(::chmod(QFile::encodeName(environment.path()).constData(), 0755), 0);
    const QString backend = InstalledItems::fileItem(QStringLiteral("wexmurefax")).path();
    EXPECT_EQ(stateSeenBy(*nobody, backend), State::Right);

    // UTIME_OMIT leaves the access time alone, and the modification time moves to 1'000'000'000
    // seconds after the epoch. Content and size stay equal to the copy's, so time is the only
    // difference: nobody, who cannot read the file, gets Differs, and root gets Right.
    const struct timespec later[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(backend).constData(), later, 0), 0);
    EXPECT_EQ(stateSeenBy(*nobody, backend), State::Differs);
    EXPECT_EQ(stateOf(backend), State::Right) << "root reads both and compares what they hold";
}

} // namespace
