#include "Library/QVXSupportFiles/BrimselCommands.h"

#include "Library/QVXSupportFiles/QVXCupsDebugLoggingSwitch.h"
#include "Library/QVXSupportFiles/QVXSupportFiles.h"
#include "Platform/Localized.h"

#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "tests/Library/QVXHelperTool/HelperToolTesting.h"
#include "tests/support/StandInPolkitAuthority.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestDesktopSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace BrimselRequests;
using Stand = StandInPolkitAuthority::Answer;

StandInPolkitAuthority &authority()
{
    static StandInPolkitAuthority instance(TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus().address());
    return instance;
}

using TestFiles::write;

QByteArray contentOf(const QString &path) { return TestFiles::read(path); }

// Uses lstat, so for a link it gives the owner and mode of the link itself and not of its target;
// the ownership test depends on that. If the path is missing, the failure is recorded and a zeroed
// struct comes back, so the test runs on.
struct stat statOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << qPrintable(path);
    return info;
}

// Hidden and System bring in dot files, fifos and dangling links as well, so a wrongly copied
// decoy or a leftover temporary file can't stay unnoticed. The names come back sorted, so the
// expected lists have to be written in that order, error_log before page.log.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Base fixture: a log folder with two files that can be copied, an empty destination, and a file
// outside both that must stay as it is.
class BrimselTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(authority().isRunning());
        // Tests that want a refusal set another answer in their own body, after this one and
        // before their first request.
        authority().answer(QStringLiteral("de.talvoren.QVXSupportFiles"), Stand::Challenge, Stand::Authorized);
        // Other accounts must reach the sockets' and the destinations' folders.
        ::chmod(QFile::encodeName(environment.path()).constData(), 0755);
        logs = Paths::cupsLogFolder();
        write(logs + QStringLiteral("/page.log"), "page\n");
        // The mode matters: the copy is later expected to carry 0600 as well.
        write(logs + QStringLiteral("/error_log"), "error\n", 0600);
        write(outside, "a system file\n", 0600);
        // Four names ending in .log follow that must not be copied: a link, a folder, a fifo and a
        // file that is too large. They all match "*.log", so a copy that went by names alone would
        // fail the tests.
        ASSERT_TRUE(QFile::link(outside, logs + QStringLiteral("/link.log")));
        ASSERT_TRUE(QDir().mkpath(logs + QStringLiteral("/old.log")));
        // Opening a fifo for reading waits until a writer comes. A copier that opened it like a
        // plain file would hang here instead of skipping it.
        ASSERT_EQ(::mkfifo(QFile::encodeName(logs + QStringLiteral("/fifo.log")).constData(), 0600), 0);
        QFile big(logs + QStringLiteral("/big.log"));
        // One byte over the limit is the smallest size that has to be skipped. Setting the length
        // with resize avoids writing that much data.
        ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(Brimsel::MostCopyBytes + 1));
        ASSERT_TRUE(QDir().mkpath(destination));
    }

    // Sends with the test's own account. If no reply arrives, the failure is recorded and a reply
    // with result -1 is returned, so callers can compare the result at once and a check for 0 or
    // 127 still fails.
    QVXHelperToolReply send(const QVariantMap &request)
    {
        const Result<QVXHelperToolReply> reply = QVXHelperToolClient::send(socket.path(), request);
        EXPECT_TRUE(reply.ok()) << qPrintable(reply.ok() ? QString() : reply.error().localizedDescription());
        return reply.ok() ? *reply : QVXHelperToolReply{-1, {}, {}};
    }

    // The partOfName flag travels under PrefixKey, but it lets a pattern match anywhere in a name,
    // not just at its start: "log" then finds error_log.
    QVariantMap copy(const QString &source, const QStringList &patterns, bool partOfName, const QString &into) const
    {
        return {{QVXHelperToolCommandKey, CopyCommand}, {SourceFolderKey, source}, {FileListKey, patterns},
                {PrefixKey, partOfName}, {DestinationFolderKey, into}};
    }

    // Here FileListKey carries whole paths, whereas the copy command takes patterns under the same
    // key; the command decides how the list is read.
    QVariantMap copyList(const QStringList &paths, const QString &into) const
    {
        return {{QVXHelperToolCommandKey, CopyListCommand}, {FileListKey, paths}, {DestinationFolderKey, into}};
    }

    // Has to stay the first member: outside and destination take their paths from it in their
    // initialisers, and members are built in the order of declaration.
    TemporaryEnvironment environment;
    ToolSocket socket{Brimsel::ToolName, Brimsel::commands()};
    QString logs;
    // The target of the links in these tests. Its content and owner show whether a command has
    // reached through a link.
    QString outside = environment.path() + QStringLiteral("/outside");
    QString destination = environment.path() + QStringLiteral("/collected");
};

// The table fixes the rules of matching: case is ignored, "?" stands for exactly one character,
// and brackets are plain characters. "page.lo?" therefore fits page.log but not page.logs, where
// the s is left over. "p*g*g" fits page.log through the p, the g of "page" and the final g, while
// "p*g*x" finds no x. An empty pattern matches nothing, but "*" matches even an empty name.
TEST(BrimselPatterns, WildcardsMatchWholeNamesAndPartsMatchAnywhere)
{
    struct Case
    {
        const char *pattern;
        const char *name;
        bool partOfName;
        bool matches;
    };
    const Case cases[] = {
        {"*.log", "page.log", false, true},   {"*.log", "error_log", false, false}, {"log", "error_log", true, true},
        {"log", "page.log", true, true},      {"*.LOG", "page.log", false, true},   {"page.lo?", "page.log", false, true},
        {"page.lo?", "page.logs", false, false}, {"*a*e*", "page.log", false, true}, {"*", "", false, true},
        {"", "page.log", false, false},       {"[p]age.log", "page.log", false, false}, {"[p]", "[p]age", true, true},
        {"p*g*g", "page.log", false, true},   {"p*g*x", "page.log", false, false},  {"LOG", "page.log", true, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Brimsel::patternMatches(QString::fromLatin1(c.pattern), QString::fromLatin1(c.name), c.partOfName), c.matches)
            << c.pattern << " " << c.name;
}

// Skipped files are no error: each case replies 0, the one without patterns too, which copies
// nothing. Of the six names in the folder, "*" yields just the two regular files within the size
// limit.
TEST_F(BrimselTest, CopiesMatchingRegularFilesOfTheLogFolder)
{
    struct Case
    {
        QStringList patterns;
        bool partOfName;
        QStringList copied;
    };
    const QList<Case> cases = {
        {{}, false, {}},
        {{QStringLiteral("*.log")}, false, {QStringLiteral("page.log")}},
        {{QStringLiteral("log")}, true, {QStringLiteral("error_log"), QStringLiteral("page.log")}},
        {{QStringLiteral("*")}, false, {QStringLiteral("error_log"), QStringLiteral("page.log")}},
    };
    for (const Case &c : cases) {
        // The destination is emptied for each case, as files of the case before would appear in
        // the list and are not replaced by a new copy. It has to be made again because a missing
        // destination is refused.
        QDir(destination).removeRecursively();
        QDir().mkpath(destination);
        EXPECT_EQ(send(copy(logs, c.patterns, c.partOfName, destination)).result, 0);
        EXPECT_EQ(namesIn(destination), c.copied) << qPrintable(c.patterns.join(u' '));
    }
    // Looks at the copies of the last case, whose "*" brought both files over.
    EXPECT_EQ(contentOf(destination + QStringLiteral("/page.log")), QByteArray("page\n"));
    // Comparing the whole st_mode checks the file type together with the permissions.
    EXPECT_EQ(statOf(destination + QStringLiteral("/error_log")).st_mode, S_IFREG | 0600);
}

// The request asks for "*", yet the fax folder hands out only the log and its numbered older copy.
// The suffix .x and the fax in the subfolder stay behind, while the reply is still 0, so the
// restriction on names applies in addition to the caller's pattern.
TEST_F(BrimselTest, TheFaxFolderGivesOnlyItsLogs)
{
    const QString fax = Paths::sharedFaxFolder();
    write(fax + QStringLiteral("/wexmurefax.log"), "jobs\n");
    write(fax + QStringLiteral("/wexmurefax.log.0"), "older jobs\n");
    write(fax + QStringLiteral("/wexmurefax.log.x"), "not a log\n");
    write(fax + QStringLiteral("/anna/2024-01-02 fax.tiff"), "someone's fax\n", 0600);
    EXPECT_EQ(send(copy(fax, {QStringLiteral("*")}, false, destination)).result, 0);
    EXPECT_EQ(namesIn(destination), (QStringList{QStringLiteral("wexmurefax.log"), QStringLiteral("wexmurefax.log.0")}));
}

TEST_F(BrimselTest, SourcesAndDestinationsOutsideTheRulesAreRefused)
{
    if (!HelperToolTesting::otherAccount("nobody"))
        GTEST_SKIP() << "a folder of another account (uid 65534) needs root of the system";
    // The link leads to the destination that is otherwise accepted, so its refusal can only come
    // from its being a link.
    const QString linkedDestination = environment.path() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(destination, linkedDestination));
    const QString foreign = environment.path() + QStringLiteral("/foreign");
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    // Each case breaks one rule and keeps to the others. The paths with ".." lead back to the
    // accepted log folder, so their refusal shows that another spelling of an allowed path does
    // not count as that path. In the mixed list page.log would be allowed, but the file beside it
    // turns the whole request down.
    const QList<QPair<const char *, QVariantMap>> cases = {
        {"a folder of no support files", copy(QStringLiteral("/etc"), {QStringLiteral("*")}, false, destination)},
        {"the log folder's parent", copy(QFileInfo(logs).path(), {QStringLiteral("*")}, false, destination)},
        {"the log folder by another path", copy(logs + QStringLiteral("/../cups"), {QStringLiteral("*")}, false, destination)},
        {"a destination of another account", copy(logs, {QStringLiteral("*")}, false, foreign)},
        {"a linked destination", copy(logs, {QStringLiteral("*")}, false, linkedDestination)},
        {"a missing destination", copy(logs, {QStringLiteral("*")}, false, destination + QStringLiteral("/not"))},
        {"a listed file elsewhere", copyList({logs + QStringLiteral("/page.log"), outside}, destination)},
        {"a listed file through ..", copyList({logs + QStringLiteral("/../cups/page.log")}, destination)},
        {"a fax folder's other file", copyList({Paths::sharedFaxFolder() + QStringLiteral("/anna/x.tiff")}, destination)},
        {"a list into another account's folder", copyList({logs + QStringLiteral("/page.log")}, foreign)},
        {"changing another account's folder", {{QVXHelperToolCommandKey, ChangeFileOwnerCommand}, {DestinationFolderKey, foreign}}},
    };
    for (const auto &[what, request] : cases) {
        const QVXHelperToolReply reply = send(request);
        EXPECT_EQ(reply.result, QVXHelperToolConfined) << what;
        EXPECT_FALSE(reply.error.isEmpty()) << what;
    }
    // An empty destination also proves that the mixed list was refused before its valid first
    // entry was copied.
    EXPECT_TRUE(namesIn(destination).isEmpty());
    EXPECT_TRUE(namesIn(foreign).isEmpty());
}

// The paths here all lie in the log folder, so the request passes the rules. What then fails for a
// single file, because it is missing, is a link or already has a namesake in the destination, is
// skipped, and the reply is still 0. The caller learns of it only from the log.
TEST_F(BrimselTest, AListedFileThatCannotBeCopiedIsLoggedAndTheRestGoOn)
{
    write(destination + QStringLiteral("/error_log"), "the collector's own\n");
    Log::Capture log;
    // page.log stands last on purpose: its copy shows that the three failures before it did not
    // end the loop.
    const QVXHelperToolReply reply = send(copyList({logs + QStringLiteral("/gone.log"), logs + QStringLiteral("/error_log"),
                                                    logs + QStringLiteral("/link.log"), logs + QStringLiteral("/page.log")},
                                                   destination));
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(namesIn(destination), (QStringList{QStringLiteral("error_log"), QStringLiteral("page.log")}));
    EXPECT_EQ(contentOf(destination + QStringLiteral("/error_log")), QByteArray("the collector's own\n")) << "never replaced";
    for (const char *name : {"gone.log", "error_log", "link.log"})
        EXPECT_TRUE(log.contains(logs + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(" not copied with privileges.")))
            << name;
}

// Goes through both ways in which files become the caller's: copies are created with the caller's
// owner, and a separate command hands over what root has put into the caller's folder. It needs
// root, as it sends requests under another account.
TEST_F(BrimselTest, CopiesBelongToTheCallerAndChangingOwnersFollowsNoLink)
{
    const std::optional<Accounts::Account> nobody = HelperToolTesting::otherAccount("nobody");
    if (!nobody)
        GTEST_SKIP() << HelperToolTesting::NotRoot;
    const QByteArray folder = QFile::encodeName(destination);
    // The destination must belong to the account that asks, otherwise the copy would be refused
    // like the foreign folder in the test above.
    ASSERT_EQ(::chown(folder.constData(), nobody->uid, nobody->gid), 0);
    Result<QVXHelperToolReply> reply = HelperToolTesting::sendAs(nobody, socket.path(), copy(logs, {QStringLiteral("*.log")}, false, destination));
    ASSERT_TRUE(reply.ok()) << qPrintable(reply.error().localizedDescription());
    EXPECT_EQ(reply->result, 0);
    EXPECT_EQ(statOf(destination + QStringLiteral("/page.log")).st_uid, nobody->uid);

    // Root's things in the caller's folder: a file, a folder with a file, a link out and a second name of a system file.
    write(destination + QStringLiteral("/made by root"), "x");
    // The folder inner is made along with the file and belongs to root too, so the command has to
    // go down into it and change both.
    write(destination + QStringLiteral("/inner/deeper"), "y");
    ASSERT_TRUE(QFile::link(outside, destination + QStringLiteral("/inner/link")));
    // A hard link is the same inode as the file outside. A change of owner through this name would
    // change the system file itself, which is why the name is missing from the list below and the
    // owner of outside is checked instead.
    ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(destination + QStringLiteral("/second name")).constData()), 0);
    reply = HelperToolTesting::sendAs(nobody, socket.path(), {{QVXHelperToolCommandKey, ChangeFileOwnerCommand}, {DestinationFolderKey, destination}});
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->result, 0);
    // For inner/link this reads the owner of the link itself: the link is handed over while its
    // target stays with root.
    for (const char *name : {"made by root", "inner", "inner/deeper", "inner/link"})
        EXPECT_EQ(statOf(destination + QLatin1Char('/') + QLatin1String(name)).st_uid, nobody->uid) << name;
    EXPECT_EQ(statOf(outside).st_uid, 0u) << "neither the link nor the second name hands the system file over";
    EXPECT_EQ(statOf(outside).st_gid, 0u);

    // Root's folder is not the caller's.
    ASSERT_EQ(::chown(folder.constData(), 0, 0), 0);
    reply = HelperToolTesting::sendAs(nobody, socket.path(), {{QVXHelperToolCommandKey, ChangeFileOwnerCommand}, {DestinationFolderKey, destination}});
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->result, QVXHelperToolConfined);
}

// A program runs only if its path and its whole argument list are as allowed; for the backend that
// is the single argument "-v". The first half shows that nothing runs otherwise, the second what
// comes back after a run.
TEST_F(BrimselTest, ExecuteRunsOnlyItsOwnProgramsAsListed)
{
    const QString backend = Paths::cupsBackendFolder() + QStringLiteral("/wexmurefax");
    const QString marker = environment.path() + QStringLiteral("/ran");
    // The script leaves a trace of each thing to be checked: its arguments, each followed by a
    // bar, a line on standard error, the marker file as proof that it ran, and an exit status
    // other than 0.
    write(backend, QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\"; echo; echo 'to error' >&2; touch '%1'; exit 3\n").arg(marker).toUtf8(), 0700);
    const auto execute = [](const QString &program, const QStringList &arguments) {
        return QVariantMap{{QVXHelperToolCommandKey, ExecuteCommand},
                           {ExecuteKey, QVariantMap{{ExecuteProgramKey, program}, {ExecuteArgumentsKey, arguments}}}};
    };
    // Two of the cases carry a touch of the marker in their arguments, so the marker would also
    // appear if a shell got to read them.
    const QList<QPair<const char *, QVariantMap>> refused = {
        {"one argument that names a second command", execute(backend, {QStringLiteral("-v;touch ") + marker})},
        {"another argument", execute(backend, {QStringLiteral("-v"), QStringLiteral("-x")})},
        {"no argument", execute(backend, {})},
        {"a shell", execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("touch ") + marker})},
        {"the program by a relative name", execute(QStringLiteral("wexmurefax"), {QStringLiteral("-v")})},
        {"the journal with other arguments", execute(QStringLiteral("/usr/bin/journalctl"), {QStringLiteral("--no-pager")})},
    };
    for (const auto &[what, request] : refused)
        EXPECT_EQ(send(request).result, QVXHelperToolConfined) << what;
    EXPECT_FALSE(QFileInfo::exists(marker));

    Log::Capture log;
    const QVXHelperToolReply reply = send(execute(backend, {QStringLiteral("-v")}));
    // Result tells whether the command could be carried out, ExitStatusKey how the program ended.
    // A program that exits with 3 thus still gives result 0.
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.response.value(ExitStatusKey).toInt(), 3);
    // One argument gives one bar, so "-v|" followed by the newline of echo proves that exactly
    // "-v" arrived.
    EXPECT_EQ(reply.response.value(StandardOutputKey).toByteArray(), QByteArray("-v|\n"));
    EXPECT_EQ(reply.response.value(StandardErrorKey).toByteArray(), QByteArray("to error\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("wexmurefax returned 3.")));
    EXPECT_FALSE(log.contains(QStringLiteral("-v"))) << "arguments are never logged";

    // The request stays allowed, but there is nothing to start. Result and exit status then both
    // become 127, the shell's usual status for a command not found, and an error text is added.
    QFile::remove(backend);
    const QVXHelperToolReply missing = send(execute(backend, {QStringLiteral("-v")}));
    EXPECT_EQ(missing.result, 127);
    EXPECT_EQ(missing.response.value(ExitStatusKey).toInt(), 127);
    EXPECT_FALSE(missing.error.isEmpty());
}

// The program writes 12,000,000 bytes, of which 10,485,760 are kept and 1,514,240 dropped. The
// rest still has to be read from the pipe: if reading stopped at the limit, head would block or be
// ended by a signal and could not exit with 0.
TEST_F(BrimselTest, ExecuteKeepsTenMebibytesOfOutput)
{
    const QString backend = Paths::cupsBackendFolder() + QStringLiteral("/wexmurefax");
    write(backend, "#!/bin/sh\nhead -c 12000000 /dev/zero\n", 0700);
    const QVXHelperToolReply reply = send({{QVXHelperToolCommandKey, ExecuteCommand},
                                           {ExecuteKey, QVariantMap{{ExecuteProgramKey, backend}, {ExecuteArgumentsKey, QStringList{QStringLiteral("-v")}}}}});
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.response.value(ExitStatusKey).toInt(), 0) << "the program wrote everything and ended";
    EXPECT_EQ(reply.response.value(StandardOutputKey).toByteArray().size(), 10 * 1024 * 1024);
}

// Adds a cupsd.conf and a script that takes the place of the real restart. Each run of the script
// leaves one line in a file, so the tests can count restarts.
class BrimselCupsDebugging : public BrimselTest
{
protected:
    void SetUp() override
    {
        BrimselTest::SetUp();
        environment.set("PARLOVO_CUPS_RESTART", QFile::encodeName(restart));
        setRestartStatus(0);
        // Debian's cupsd.conf is root:lp; only root of the system can give a file to lp.
        if (HelperToolTesting::otherAccount("nobody") && ::getgrnam("lp"))
            lpGroup = ::getgrnam("lp")->gr_gid;
    }

    // The script writes its line before it exits, so a failing restart is counted as well. Calling
    // this again replaces the script but keeps the lines already written.
    void setRestartStatus(int status)
    {
        write(restart, QStringLiteral("#!/bin/sh\necho restarted >> '%1'\nexit %2\n").arg(restarts).arg(status).toUtf8(), 0755);
    }

    // Gives the file the owner, group and mode that have to survive the switch. Without an lp
    // group, or without the rights to use it, lpGroup stays 0 and the group is root's.
    void writeConfiguration(const QByteArray &text)
    {
        write(configuration, text, 0640);
        ASSERT_EQ(::chown(QFile::encodeName(configuration).constData(), 0, lpGroup), 0);
    }

    int restartCount() const { return int(contentOf(restarts).count("restarted")); }

    QVXHelperToolReply switchTo(bool on)
    {
        return send({{QVXHelperToolCommandKey, SwitchCupsDebuggingCommand}, {CupsDebuggingKey, on}});
    }

    QString configuration = Paths::cupsConfigFile();
    QString restart = environment.path() + QStringLiteral("/restart-cups");
    QString restarts = environment.path() + QStringLiteral("/restarts");
    gid_t lpGroup = 0;
};

// Walks through on, on again and off. The commented line is passed over, the tabbed "LogLevel
// warn" is the first active one and becomes "LogLevel debug" without its tab, and the later
// "LogLevel error" stays. Switching off writes "info"; the former "warn" is not restored.
TEST_F(BrimselCupsDebugging, TheFirstActiveLogLevelLineIsSwitchedAndCupsRestarted)
{
    writeConfiguration("# Debian's file\n  #LogLevel debug\n\tLogLevel warn\nPageLogFormat\nLogLevel error\n");
    EXPECT_EQ(switchTo(true).result, 0);
    EXPECT_EQ(contentOf(configuration), QByteArray("# Debian's file\n  #LogLevel debug\nLogLevel debug\nPageLogFormat\nLogLevel error\n"));
    EXPECT_EQ(restartCount(), 1);
    // Kept for the second switch, which compares the inode number with this one.
    const struct stat switched = statOf(configuration);
    EXPECT_EQ(switched.st_mode, S_IFREG | 0640);
    EXPECT_EQ(switched.st_uid, 0u);
    EXPECT_EQ(switched.st_gid, lpGroup);
    EXPECT_TRUE(namesIn(QFileInfo(configuration).path()) == QStringList{QStringLiteral("cupsd.conf")}) << "no temporary file left";

    EXPECT_EQ(switchTo(true).result, 0);
    EXPECT_EQ(restartCount(), 1) << "on again: no change, no restart";
    // The same inode shows that the file was not swapped for a new one with equal content.
    EXPECT_EQ(statOf(configuration).st_ino, switched.st_ino);

    EXPECT_EQ(switchTo(false).result, 0);
    EXPECT_EQ(contentOf(configuration), QByteArray("# Debian's file\n  #LogLevel debug\nLogLevel info\nPageLogFormat\nLogLevel error\n"));
    EXPECT_EQ(restartCount(), 2);
}

// Three starting points leave nothing to switch: no active LogLevel line, a link in place of the
// file, and no file. Each replies 0, no line is added, and the restart count at the end covers all
// three.
TEST_F(BrimselCupsDebugging, WithoutASettingOrAFileNothingChanges)
{
    writeConfiguration("# LogLevel warn\nMaxLogSize 0\n");
    EXPECT_EQ(switchTo(true).result, 0);
    EXPECT_EQ(contentOf(configuration), QByteArray("# LogLevel warn\nMaxLogSize 0\n"));

    // A link in the file's place is not followed.
    QFile::remove(configuration);
    write(outside, "LogLevel warn\n", 0644);
    ASSERT_TRUE(QFile::link(outside, configuration));
    Log::Capture log;
    EXPECT_EQ(switchTo(true).result, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("conf not loaded.")));
    EXPECT_EQ(contentOf(outside), QByteArray("LogLevel warn\n"));
    QFile::remove(configuration);
    EXPECT_EQ(switchTo(true).result, 0);
    EXPECT_EQ(restartCount(), 0);
}

// The exit status of the restart script, here 4, becomes the result of the reply, together with an
// error text and a log line. Callers can thus tell a failed restart from a finished switch.
TEST_F(BrimselCupsDebugging, AFailedRestartIsReported)
{
    writeConfiguration("LogLevel warn\n");
    setRestartStatus(4);
    Log::Capture log;
    const QVXHelperToolReply reply = switchTo(true);
    EXPECT_EQ(reply.result, 4);
    EXPECT_FALSE(reply.error.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("restarting PrintServices failed with error 4")));
}

// The debug switch as the settings observer drives it, through Brimsel in this process.
class QVXCupsDebugLoggingSwitchTest : public BrimselCupsDebugging
{
protected:
    // Wires up the path under test: a changed setting reaches the observer, which calls
    // settingChanged, which in turn sends the request through the third argument. A failure comes
    // back as a text in reasons. The configuration is written first so that there is a line to
    // switch.
    void SetUp() override
    {
        BrimselCupsDebugging::SetUp();
        writeConfiguration("LogLevel warn\n");
        defaults->registerDefaults({{QVXCUPSDebugLoggingKey, false}});
        logging = std::make_unique<QVXCupsDebugLoggingSwitch>(
            defaults, [this](const QString &reason) { reasons.append(reason); },
            [this](bool on) { return QVXSupportFiles::switchCupsDebugging(on, toolSocket); });
        observing = defaults->observe(QVXCUPSDebugLoggingKey,
                                      [this](const QVariant &value) { logging->settingChanged(UserDefaults::boolFromValue(value)); });
    }

    // The observer's callback uses logging through its pointer, so the subscription has to end
    // before the object is destroyed.
    void TearDown() override
    {
        observing.cancel();
        logging.reset();
    }

    // Changes the setting as a user would, then waits for the switch and after it for the socket.
    // Only then are the configuration, the reasons and a setting put back ready to be checked.
    void setAndWait(bool on)
    {
        ASSERT_TRUE(defaults->setValue(QVXCUPSDebugLoggingKey, on).ok());
        logging->waitUntilIdle();
        socket.waitUntilServed();
    }

    std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
    // Read at each switch and not copied in SetUp, so a test can point it elsewhere later and
    // affect the next request.
    QString toolSocket = socket.path();
    QStringList reasons;
    std::unique_ptr<QVXCupsDebugLoggingSwitch> logging;
    Subscription observing;
};

// Both directions change the file, hence two restarts. The setting keeps its new value and no
// reason is reported, in contrast to the two failures below.
TEST_F(QVXCupsDebugLoggingSwitchTest, TheSettingSwitchesThePrintingSystem)
{
    setAndWait(true);
    EXPECT_EQ(contentOf(configuration), QByteArray("LogLevel debug\n"));
    EXPECT_TRUE(defaults->boolValue(QVXCUPSDebugLoggingKey));
    setAndWait(false);
    EXPECT_EQ(contentOf(configuration), QByteArray("LogLevel info\n"));
    EXPECT_TRUE(reasons.isEmpty());
    EXPECT_EQ(restartCount(), 2);
}

// Putting the setting back is itself a change that the observer reports. A single authorization
// check proves that this second change sends no request of its own; otherwise a refusal would lead
// to another question.
TEST_F(QVXCupsDebugLoggingSwitchTest, ARefusedSwitchPutsTheSettingBackAndSaysWhy)
{
    authority().answer(QStringLiteral("de.talvoren.QVXSupportFiles"), Stand::Challenge, Stand::NotAuthorized);
    setAndWait(true);
    EXPECT_FALSE(defaults->boolValue(QVXCUPSDebugLoggingKey));
    ASSERT_EQ(reasons.size(), 1);
    // The reason consists of two texts: the outer one says what did not happen, and the inner one,
    // put into it, says why.
    EXPECT_EQ(reasons.first(), Localized::format(QStringLiteral("CupsDebugLoggingNotOn"),
                                                 {Localized::string(QStringLiteral("HelperToolRightRefused"))}));
    EXPECT_EQ(authority().checks().size(), 1) << "the value put back is not switched again";
    EXPECT_EQ(contentOf(configuration), QByteArray("LogLevel warn\n"));
}

// Nothing listens at this path, so the request fails before any command is run. The setting goes
// back as after a refusal, and the reason names the socket that was not found.
TEST_F(QVXCupsDebugLoggingSwitchTest, WithoutTheToolTheSettingGoesBack)
{
    toolSocket = socket.path() + QStringLiteral(".gone");
    setAndWait(true);
    EXPECT_FALSE(defaults->boolValue(QVXCUPSDebugLoggingKey));
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_TRUE(reasons.first().contains(QStringLiteral("tool.socket.gone")));
}

// Runs the real program the way a socket unit with one process per connection does. The proof lies
// in the process ids that the restart script records, as the script's parent is the tool serving
// that connection.
TEST_F(BrimselCupsDebugging, EachConnectionIsAProcessOfItsOwnAsSystemdStartsThem)
{
    writeConfiguration("LogLevel warn\n");
    // The restart records the process that ran it: the tool serving that connection.
    write(restart, QStringLiteral("#!/bin/sh\necho \"$PPID\" >> '%1'\n").arg(restarts).toUtf8(), 0755);
    const QString path = environment.path() + QStringLiteral("/brimsel.socket");
    QProcess activate;
    endWithTestProcess(activate);
    // Its own lines tell when it listens: the socket file stands from bind on, before connections are taken.
    activate.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // systemd-socket-activate starts the program with a small environment of its own. A --setenv
    // without a value passes on the variable from here; without these three the program would not
    // see the test's root folder, restart script and bus.
    activate.start(QStringLiteral("systemd-socket-activate"),
                   {QStringLiteral("--accept"), QStringLiteral("--listen=") + path,
                    QStringLiteral("--setenv=PARLOVO_ROOT"), QStringLiteral("--setenv=PARLOVO_CUPS_RESTART"),
                    QStringLiteral("--setenv=DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral(BRIMSEL_PROGRAM)});
    ASSERT_TRUE(activate.waitForStarted(10000));
    // The output is gathered across reads, as the line looked for may arrive in pieces.
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += activate.readAllStandardError();
            return said.contains("Listening on");
        },
        10000))
        << said.constData();

    // Both requests have to change the file, as a switch without a change causes no restart and
    // would leave no process id. Starting from warn, on gives debug and off gives info.
    for (const bool on : {true, false}) {
        const Result<QVXHelperToolReply> reply =
            QVXHelperToolClient::send(path, {{QVXHelperToolCommandKey, SwitchCupsDebuggingCommand}, {CupsDebuggingKey, on}});
        ASSERT_TRUE(reply.ok()) << qPrintable(reply.error().localizedDescription());
        EXPECT_EQ(reply->result, 0) << qPrintable(reply->error);
    }
    // A number where the command's name belongs makes the request malformed. It is still answered,
    // and with a result of its own.
    const Result<QVXHelperToolReply> malformed = QVXHelperToolClient::send(path, {{QVXHelperToolCommandKey, 1}});
    ASSERT_TRUE(malformed.ok());
    EXPECT_EQ(malformed->result, QVXHelperToolRequestMalformed) << "and the next connection is served as usual:";
    const Result<QVXHelperToolReply> version = QVXHelperToolClient::send(path, {{QVXHelperToolCommandKey, VersionCommand}});
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(version->response.value(QVXHelperToolVersionKey).toInt(), 3);

    const QList<QByteArray> tools = contentOf(restarts).trimmed().split('\n');
    // Two ids that differ from each other and from the activating process mean that each switch
    // was served by a separate child.
    ASSERT_EQ(tools.size(), 2);
    EXPECT_NE(tools.at(0), tools.at(1));
    for (const QByteArray &tool : tools)
        EXPECT_NE(tool.toLongLong(), activate.processId());
    EXPECT_EQ(contentOf(configuration), QByteArray("LogLevel info\n"));
    endProcess(activate);
}

// Authorization is denied throughout, yet the version is answered. The copy request is the
// counter-check: it shows that the denial is in force and that a refused request leaves the
// destination empty.
TEST_F(BrimselTest, TheVersionNeedsNoRight)
{
    authority().answer(QStringLiteral("de.talvoren.QVXSupportFiles"), Stand::NotAuthorized, Stand::NotAuthorized);
    const QVXHelperToolReply version = send({{QVXHelperToolCommandKey, VersionCommand}});
    EXPECT_EQ(version.result, 0);
    EXPECT_EQ(version.response.value(QVXHelperToolVersionKey).toInt(), 3);
    EXPECT_EQ(send(copy(logs, {QStringLiteral("*")}, false, destination)).result, QVXHelperToolRightRefused);
    EXPECT_TRUE(namesIn(destination).isEmpty());
}

} // namespace
