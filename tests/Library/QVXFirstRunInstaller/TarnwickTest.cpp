/*
 * Tests the tool that installs and removes items, by sending it requests and then looking at both
 * the result code and the disk. The fixture needs root of the system, sets the authority to agree
 * and writes the copies the tool installs from. Tests of refusals also look for traces on disk,
 * since a refusal must leave none. The last test does without the fixture: it starts the built
 * program itself and talks to it over a socket pair.
 */
#include "Library/QVXFirstRunInstaller/TarnwickCommands.h"

#include "Library/QVXFirstRunInstaller/QVXFirstRunInstaller.h"
#include "Library/QVXFirstRunInstaller/QVXFirstRunInstallerItems.h"
#include "Library/QVXHelperTool/QVXHelperToolFrame.h"
#include "Platform/Paths.h"
#include "tests/Library/QVXFirstRunInstaller/InstalledItems.h"
#include "tests/Library/QVXHelperTool/HelperToolTesting.h"
#include "tests/support/StandInPolkitAuthority.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestDesktopSession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Item = QVXFirstRunInstallerItem;

StandInPolkitAuthority &authority()
{
    static StandInPolkitAuthority instance(TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus().address());
    return instance;
}

// Uses lstat, so a link is described as a link and not as what it points to. A comparison with
// S_IFREG therefore fails for a link in an item's place.
struct stat statOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << qPrintable(path);
    return info;
}

class TarnwickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // In a user namespace the system's folders above the test's root are nobody's.
        if (!HelperToolTesting::otherAccount("nobody"))
            GTEST_SKIP() << "Tarnwick copies only from folders of root's, which they are only for root of the system";
        ASSERT_TRUE(authority().isRunning());
        // The authority outlives the single test, so the answer is set again each time. A test
        // that needs a dismissed prompt overrides it in its body.
        authority().answer(QStringLiteral("de.wexmure.parlovoSuite.install"), StandInPolkitAuthority::Answer::Challenge,
                           StandInPolkitAuthority::Answer::Authorized);
        // Written without a script, so there is no prepare-folders in the folder. The test that
        // needs one writes its own.
        InstalledItems::writeCopies();
    }

    // Tells two kinds of failure apart. A request that gets no reply fails the test here and
    // yields -1, while a refusal by the tool is a normal reply whose code the caller compares.
    QVXHelperToolReply send(const QVariantMap &request)
    {
        const Result<QVXHelperToolReply> reply = QVXHelperToolClient::send(socket.path(), request);
        EXPECT_TRUE(reply.ok()) << qPrintable(reply.ok() ? QString() : reply.error().localizedDescription());
        return reply.ok() ? *reply : QVXHelperToolReply{-1, {}, {}};
    }

    // Every name under the root with its kind, mode, owner and size.
    QStringList tree() const
    {
        QStringList entries;
        // Hidden and System bring in dot files and broken links, so a leftover temporary file
        // would be listed as well.
        QDirIterator it(environment.root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const struct stat info = statOf(path);
            // The mode is octal and includes the file type: a regular file of root's with mode
            // 0755 and 30 bytes ends in "100755 0 30".
            entries.append(QStringLiteral("%1 %2 %3 %4").arg(path).arg(info.st_mode, 0, 8).arg(info.st_uid).arg(info.st_size));
        }
        // Directory order is not fixed, so two listings can be compared only once sorted.
        entries.sort();
        return entries;
    }

    TemporaryEnvironment environment;
    ToolSocket socket{Tarnwick::ToolName, Tarnwick::commands()};
};

TEST_F(TarnwickTest, ATableItemIsInstalledAndReplacedWhole)
{
    const Item backend = InstalledItems::fileItem(QStringLiteral("wexmurefax"));
    // The tool has to make the destination folder itself, so it must not exist beforehand.
    ASSERT_FALSE(QFileInfo::exists(backend.destinationFolder));
    QVXHelperToolReply reply = send(QVXFirstRunInstaller::installRequest(backend));
    ASSERT_EQ(reply.result, 0) << qPrintable(reply.error);
    struct stat installed = statOf(backend.path());
    // The copy has mode 0644, so 0700 shows that the mode does not come from the copy. Comparing
    // the whole st_mode also rules out any special bit.
    EXPECT_EQ(installed.st_mode, S_IFREG | 0700);
    EXPECT_EQ(installed.st_uid, 0u);
    EXPECT_EQ(installed.st_gid, 0u);
    EXPECT_TRUE(QVXFirstRunInstallerItems::check(backend).isRight()) << "the copy's content and modification time";

    // A reader of the old item keeps reading it whole while the new one takes its place.
    const int oldItem = ::open(QFile::encodeName(backend.path()).constData(), O_RDONLY);
    TestFiles::write(backend.copyPath(), "a newer backend, rather longer than the old one\n", 0644);
    // Built by hand to send 0 for the permissions and -1 for owner and group, which the tool must
    // accept as well.
    reply = send({{QVXHelperToolCommandKey, QStringLiteral("DoInstall")},
                  {Tarnwick::ItemSourceKey, backend.copyPath()},
                  {Tarnwick::ItemDestinationFolderKey, backend.destinationFolder},
                  {Tarnwick::PermissionsKey, 0}, {Tarnwick::OwnerKey, -1}, {Tarnwick::GroupKey, -1}});
    ASSERT_EQ(reply.result, 0) << qPrintable(reply.error);
    char old[256] = {};
    // The old content is "the installed wexmurefax" and a newline, 25 bytes, so the buffer holds
    // it whole and a longer new text would show.
    EXPECT_EQ(QByteArray(old, int(::read(oldItem, old, sizeof old))), InstalledItems::contentOf(backend));
    ::close(oldItem);
    QFile replaced(backend.path());
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), QByteArray("a newer backend, rather longer than the old one\n"));
    // The old file was still open while the new one was made, so its inode number could not be
    // given out again. Equal numbers would mean that the file was overwritten in place.
    EXPECT_NE(statOf(backend.path()).st_ino, installed.st_ino);
    EXPECT_EQ(statOf(backend.path()).st_mode, S_IFREG | 0700) << "0 means the item's own mode";
    EXPECT_EQ(QDir(backend.destinationFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("wexmurefax")}) << "no temporary file left";
}

TEST_F(TarnwickTest, WhatLiesOutsideTheTableTouchesNothing)
{
    const Item filter = InstalledItems::fileItem(QStringLiteral("parlovo-faxfilter"));
    const QString copies = Paths::installerFolder();
    // The defaults are the filter's own values from the table, so each install case below departs
    // from an acceptable request only in what it names.
    const auto install = [&](const QString &source, const QString &folder, qint64 mode = 0755, qint64 owner = 0, qint64 group = 0) {
        return QVariantMap{{QVXHelperToolCommandKey, QStringLiteral("DoInstall")},
                           {Tarnwick::ItemSourceKey, source}, {Tarnwick::ItemDestinationFolderKey, folder},
                           {Tarnwick::PermissionsKey, mode}, {Tarnwick::OwnerKey, owner}, {Tarnwick::GroupKey, group}};
    };
    struct Case
    {
        const char *what;
        QVariantMap request;
    };
    // The paths with .. begin with a permitted folder, and the first of them even leads to the
    // filter's real copy, so comparing only the start of a path would let them through. In the
    // modes, 04755 adds the set-user-id bit to 0755, and 0775 adds writing for the group.
    const QList<Case> cases = {
        {"a source outside the installer folder", install(environment.path() + QStringLiteral("/passwd"), filter.destinationFolder)},
        {"a source through ..", install(copies + QStringLiteral("/../installer/parlovo-faxfilter"), filter.destinationFolder)},
        {"a source ending in ..", install(copies + QStringLiteral("/.."), filter.destinationFolder)},
        {"another destination", install(filter.copyPath(), Paths::cupsBackendFolder())},
        {"the destination's parent", install(filter.copyPath(), Paths::cupsBackendFolder() + QStringLiteral("/.."))},
        {"set-user-id", install(filter.copyPath(), filter.destinationFolder, 04755)},
        {"group-writable", install(filter.copyPath(), filter.destinationFolder, 0775)},
        {"another owner", install(filter.copyPath(), filter.destinationFolder, 0755, 65534)},
        {"another group", install(filter.copyPath(), filter.destinationFolder, 0755, 0, 65534)},
        {"removing another file", {{QVXHelperToolCommandKey, QStringLiteral("DoDeinstall")},
                                   {Tarnwick::ItemSourceKey, environment.path() + QStringLiteral("/passwd")},
                                   {Tarnwick::ItemDestinationFolderKey, environment.root()}}},
    };
    // Taken after the copies are written and before the first request. One comparison after the
    // loop covers all the cases, as a trace left by any of them would still be there.
    const QStringList before = tree();
    for (const Case &c : cases) {
        const QVXHelperToolReply reply = send(c.request);
        EXPECT_EQ(reply.result, Tarnwick::Refused) << c.what;
        EXPECT_FALSE(reply.error.isEmpty()) << c.what;
    }
    EXPECT_EQ(tree(), before);
}

TEST_F(TarnwickTest, CopiesOnlyFromAFolderOfRootsAlone)
{
    const Item filter = InstalledItems::fileItem(QStringLiteral("parlovo-faxfilter"));
    const QByteArray copy = QFile::encodeName(filter.copyPath());
    const QByteArray copies = QFile::encodeName(Paths::installerFolder());
    // The parent of the installer folder. Whoever may write there could put another folder in the
    // installer folder's place, so the tool looks at it too.
    const QByteArray above = QFile::encodeName(QFileInfo(Paths::installerFolder()).path());
    const QString elsewhere = environment.path() + QStringLiteral("/elsewhere");
    // A regular file with the mode a copy has, so that in the first case the link itself is the
    // reason for the refusal.
    TestFiles::write(elsewhere, "not the filter\n", 0644);
    // spoil brings in one fault and mend takes it away again, so that a refusal can be put down to
    // the case at hand. The functions refer to the local variables above and must not outlive
    // them.
    struct Case
    {
        const char *what;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    // Among the modes, 0664 and 0775 let the group write, and 0757 lets others write. Either is
    // enough for a refusal, whether on the copy, its folder or the folder above.
    const QList<Case> cases = {
        {"a linked copy", [&] { QFile::remove(filter.copyPath()); QFile::link(elsewhere, filter.copyPath()); },
         [&] { QFile::remove(filter.copyPath()); InstalledItems::writeCopies(); }},
        {"a copy of another owner", [&] { ::chown(copy.constData(), 65534, 0); }, [&] { ::chown(copy.constData(), 0, 0); }},
        {"a group-writable copy", [&] { ::chmod(copy.constData(), 0664); }, [&] { ::chmod(copy.constData(), 0644); }},
        {"a group-writable installer folder", [&] { ::chmod(copies.constData(), 0775); }, [&] { ::chmod(copies.constData(), 0755); }},
        {"a folder above it others may write", [&] { ::chmod(above.constData(), 0757); }, [&] { ::chmod(above.constData(), 0755); }},
        {"a folder above it of another owner", [&] { ::chown(above.constData(), 65534, 0); }, [&] { ::chown(above.constData(), 0, 0); }},
        {"a copy that is a folder", [&] { QFile::remove(filter.copyPath()); QDir().mkdir(filter.copyPath()); },
         [&] { QDir().rmdir(filter.copyPath()); InstalledItems::writeCopies(); }},
    };
    for (const Case &c : cases) {
        c.spoil();
        const QVXHelperToolReply reply = send(QVXFirstRunInstaller::installRequest(filter));
        EXPECT_EQ(reply.result, Tarnwick::Refused) << c.what;
        // The filter has not been installed before in this test, so a file here could only come
        // from the request that was refused.
        EXPECT_FALSE(QFileInfo::exists(filter.path())) << c.what;
        c.mend();
    }
    // Shows that the same request succeeds once the faults are gone. Without this the refusals
    // above could have had some other, lasting cause.
    EXPECT_EQ(send(QVXFirstRunInstaller::installRequest(filter)).result, 0) << "all mended";
}

TEST_F(TarnwickTest, ATableItemIsRemoved)
{
    const Item description = InstalledItems::fileItem(QStringLiteral("parlovo FRITZ!Box.ppd.gz"));
    ASSERT_EQ(send(QVXFirstRunInstaller::installRequest(description)).result, 0);
    // Names the item as an install request does, by its copy and its destination folder, but needs
    // no permissions, owner or group.
    const QVariantMap deinstall{{QVXHelperToolCommandKey, QStringLiteral("DoDeinstall")},
                                {Tarnwick::ItemSourceKey, description.copyPath()},
                                {Tarnwick::ItemDestinationFolderKey, description.destinationFolder}};
    EXPECT_EQ(send(deinstall).result, 0);
    EXPECT_FALSE(QFileInfo::exists(description.path()));
    EXPECT_TRUE(QFileInfo::exists(description.copyPath()));
    // Removing is repeatable: an item that is already gone counts as success and not as an error.
    EXPECT_EQ(send(deinstall).result, 0) << "nothing left to remove";
}

TEST_F(TarnwickTest, AFolderInTheItemsPlaceStays)
{
    const Item pendrix = InstalledItems::fileItem(QStringLiteral("Pendrix"));
    // The folder is not empty, so it could only make way if its contents were deleted as well. The
    // tool must give up with ItemNotRemoved instead.
    ASSERT_TRUE(QDir().mkpath(pendrix.path() + QStringLiteral("/inside")));
    EXPECT_EQ(send(QVXFirstRunInstaller::installRequest(pendrix)).result, Tarnwick::ItemNotRemoved);
    EXPECT_TRUE(QFileInfo(pendrix.path() + QStringLiteral("/inside")).isDir());
}

TEST_F(TarnwickTest, OnlyPrepareFoldersRunsAndTheReplyComesFirst)
{
    const QString marker = environment.path() + QStringLiteral("/marker");
    // The half second of sleep leaves time to see that the reply arrives before the marker exists.
    // The script then writes the number of its arguments as the first line and its environment,
    // sorted, below it.
    InstalledItems::writeCopies(QStringLiteral("#!/bin/sh\nsleep 0.5\n{ echo \"$#\"; env | sort; } > '%1'\n").arg(marker).toUtf8());
    const QString other = Paths::installerFolder() + QStringLiteral("/other");
    // Lies in the installer folder and may be executed, so only its name speaks against it. It
    // touches the same marker, which would give away a run.
    TestFiles::write(other, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8(), 0755);
    for (const QString &script : {other, QStringLiteral("/bin/sh"), Paths::installerFolder() + QStringLiteral("/../installer/prepare-folders")})
        EXPECT_EQ(send({{QVXHelperToolCommandKey, QStringLiteral("DoRunScript")}, {Tarnwick::ScriptKey, script}}).result,
                  Tarnwick::Refused) << qPrintable(script);

    const QVXHelperToolReply reply = send(QVXFirstRunInstaller::prepareFoldersRequest());
    EXPECT_EQ(reply.result, 0) << qPrintable(reply.error);
    // Covers the refused scripts as well: had one of them written the marker, it would be found
    // here.
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the caller does not wait for the script";
    // The tool stays until the script has ended, so after this wait the marker must be complete.
    socket.waitUntilServed();
    QFile ran(marker);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly)) << "the tool ends only after the script";
    const QStringList lines = QString::fromUtf8(ran.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("0")) << "no arguments";
    // The script gets a fixed PATH and not the environment of its caller. The loop below looks for
    // two variables that would show it had been passed on.
    EXPECT_TRUE(lines.contains(QStringLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin")));
    for (const QString &line : lines)
        EXPECT_FALSE(line.startsWith(QStringLiteral("PARLOVO_ROOT")) || line.startsWith(QStringLiteral("HOME"))) << qPrintable(line);
}

TEST_F(TarnwickTest, MalformedOrRefusedRequestsRunNothing)
{
    const Item backend = InstalledItems::fileItem(QStringLiteral("wexmurefax"));
    // A valid request less one key, so the missing owner is the only reason for it to be
    // malformed.
    QVariantMap withoutOwner = QVXFirstRunInstaller::installRequest(backend);
    withoutOwner.remove(Tarnwick::OwnerKey);
    EXPECT_EQ(send(withoutOwner).result, QVXHelperToolRequestMalformed);
    // The form of a request is checked before the authority is asked, so nobody sees a prompt for
    // a request that cannot be carried out.
    EXPECT_TRUE(authority().checks().isEmpty());

    authority().answer(QStringLiteral("de.wexmure.parlovoSuite.install"), StandInPolkitAuthority::Answer::Challenge,
                       StandInPolkitAuthority::Answer::Dismissed);
    EXPECT_EQ(send(QVXFirstRunInstaller::installRequest(backend)).result, QVXHelperToolPromptDismissed);
    EXPECT_FALSE(QFileInfo::exists(backend.path()));
    // The authority still answers with a dismissed prompt, so this success shows that asking for
    // the version needs no authorization.
    const QVXHelperToolReply version = send({{QVXHelperToolCommandKey, QStringLiteral("DoGetVersion")}});
    EXPECT_EQ(version.result, 0);
    EXPECT_EQ(version.response.value(QVXHelperToolVersionKey).toInt(), 3);
}

TEST(TarnwickProgram, ServesTheConnectionItIsGivenAndNoneElse)
{
    TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus();
    int ends[2];
    // The test keeps ends[0] and the tool gets ends[1]. Both are closed on exec, so the tool
    // inherits neither under its original number.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    QProcess tool;
    const int toolEnd = ends[1];
    // Runs in the child between fork and exec, where only calls such as dup2 are allowed. The
    // duplicate does not carry the close-on-exec flag, so descriptor 5 stays open in the tool.
    tool.setChildProcessModifier([toolEnd] { ::dup2(toolEnd, 5); });
    tool.start(QStringLiteral(TARNWICK_PROGRAM), {QStringLiteral("--connection-fd"), QStringLiteral("5")});
    ASSERT_TRUE(tool.waitForStarted(10000));
    ::close(ends[1]);
    ASSERT_TRUE(QVXHelperToolFrame::write(ends[0], {{QVXHelperToolCommandKey, QStringLiteral("DoGetVersion")}}, std::chrono::seconds(10)).ok());
    // The test's own copy of the tool's end is closed by now, so if the tool dies the stream ends
    // and the read need not sit out its 30 seconds.
    const Result<QVariantMap> reply = QVXHelperToolFrame::read(ends[0], QVXHelperToolFrame::MostReplyBytes, std::chrono::seconds(30));
    ASSERT_TRUE(reply.ok()) << qPrintable(reply.error().localizedDescription());
    EXPECT_EQ(reply->value(QVXHelperToolResponseKey).toMap().value(QVXHelperToolVersionKey).toInt(), 3);
    // The test's end is still open here, so the program has to finish by itself after serving one
    // request.
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitCode(), 0);
    ::close(ends[0]);

    // Started by hand, or for another process's descriptors, it serves nothing.
    for (const auto &[what, pid] : {std::pair{"no systemd", QByteArray()}, std::pair{"another process's", QByteArray("1")}}) {
        QProcess alone;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Under systemd's socket activation, passed descriptors are meant only for the process
        // whose number is in LISTEN_PID. Process 1 is never the one started here, so the program
        // must not take the descriptor that LISTEN_FDS announces.
        if (!pid.isEmpty()) {
            environment.insert(QStringLiteral("LISTEN_PID"), QString::fromLatin1(pid));
            environment.insert(QStringLiteral("LISTEN_FDS"), QStringLiteral("1"));
        }
        alone.setProcessEnvironment(environment);
        alone.start(QStringLiteral(TARNWICK_PROGRAM), {});
        ASSERT_TRUE(alone.waitForFinished(10000));
        EXPECT_EQ(alone.exitCode(), 2) << what;
    }
}

} // namespace
