// The application's support file: what it holds on this system, through Brimsel
// where only root may read and listed as not collected where that is not to be
// had, packed into one archive on the desktop.
#include "Library/QVXSupportFiles/BrimselCommands.h"
#include "Library/QVXSupportFiles/QVXSupportFileArchive.h"
#include "Library/QVXSupportFiles/QVXSupportFileJob.h"
#include "Library/QVXSupportFiles/QVXSupportFileKeys.h"
#include "Library/QVXSupportFiles/QVXSupportFileProgress.h"
#include "Parlovo/SupportFiles/QVXSupportFileParameters.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "tests/Library/QVXHelperTool/HelperToolTesting.h"
#include "tests/Parlovo/SupportFiles/SupportFileArchiveReader.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/StandInPolkitAuthority.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/support/TestDesktopSession.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QDialogButtonBox>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

StandInPolkitAuthority &authority()
{
    static StandInPolkitAuthority instance(TestDesktopSession::start(TestDesktopSession::Keyring::None).systemBus().address());
    return instance;
}

// Gives each test a small system of its own: fax logs, preferences, CUPS logs, a backend script, a
// desktop folder and a private cupsd. Tests differ mainly in the tool socket they pass to
// options(), which decides whether Brimsel can be reached, and in how the authority answers.
class SupportFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(authority().isRunning());
        // The action first calls for a password, and the prompt that follows then succeeds. A test
        // that wants another outcome must replace this answer before it runs the job.
        authority().answer(QStringLiteral("de.talvoren.QVXSupportFiles"), StandInPolkitAuthority::Answer::Challenge,
                           StandInPolkitAuthority::Answer::Authorized);
        TestFiles::write(Paths::sharedFaxFolder() + QStringLiteral("/wexmurefax.log"), "2026-12-27\tJob 7\tanna\tsent\n");
        TestFiles::write(Paths::sharedFaxFolder() + QStringLiteral("/wexmurefax.log.0"), "2026-12-20\tJob 1\tanna\tsent\n");
        TestFiles::write(Paths::hostDefaultsFolder() + QStringLiteral("/de.wexmure.Parlovo.fax.plist"), "<plist>fax</plist>\n");
        // The test process writes these files itself, yet without Brimsel the job still has to
        // list "cups" as not collected.
        TestFiles::write(Paths::cupsLogFolder() + QStringLiteral("/error_log"), "E [27/Dec/2026] cupsd error\n", 0600);
        TestFiles::write(Paths::cupsLogFolder() + QStringLiteral("/access_log"), "localhost - root\n", 0600);
        // The backend's device listing as root sees it, standing in for the backend.
        TestFiles::write(backendPath(), "#!/bin/sh\necho 'network wexmurefax://127.0.0.2 \"FRITZ!Box\"'\n", 0700);
        // Looked for again in de.wexmure.parlovoSuite.plist, which shows that the archive holds
        // the live preferences.
        UserDefaults::standard()->setValue(QStringLiteral("QVXFritzHostName"), QStringLiteral("fritz.box"));
        ASSERT_TRUE(QDir().mkpath(desktop));

        PrivateCupsd::Settings settings;
        cups = std::make_unique<PrivateCupsd>(settings);
        const VoidResult started = cups->start();
        ASSERT_TRUE(started.ok()) << qPrintable(started.error().localizedDescription());
        // CUPS clients such as lpstat read this variable. Without it they would ask the machine's
        // own scheduler and the result would depend on where the test runs.
        environment.set("CUPS_SERVER", QFile::encodeName(cups->socketPath()));
    }

    static QString backendPath() { return Paths::cupsBackendFolder() + QStringLiteral("/wexmurefax"); }

    // A path on which nothing listens stands for a system without Brimsel; the path of a running
    // ToolSocket stands for one that has it.
    QVXSupportFileJob::Options options(const QString &toolSocket) const
    {
        QVXSupportFileJob::Options options;
        options.collector.toolSocket = toolSocket;
        options.destinationFolder = desktop;
        return options;
    }

    // The archive's entries without the folder they lie in.
    QMap<QString, QByteArray> entriesOf(const QString &archive) const
    {
        QMap<QString, QByteArray> entries;
        const QMap<QString, QByteArray> all = readSupportArchive(archive);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            // Only the first path part is cut, so inner folders survive: ".../cups/error_log"
            // becomes "cups/error_log". The outer folder's own entry leaves nothing and is
            // skipped.
            const QString inside = it.key().section(QLatin1Char('/'), 1);
            if (!inside.isEmpty())
                entries.insert(inside, it.value());
        }
        return entries;
    }

    // Takes what stands before the first ": " on each line, so "wexmurefax -v.txt: The password
    // prompt was dismissed." gives "wexmurefax -v.txt". An archive without the list gives no
    // names.
    QStringList notCollected(const QMap<QString, QByteArray> &entries) const
    {
        QStringList names;
        for (const QByteArray &line : entries.value(QStringLiteral("not-collected.txt")).split('\n')) {
            // The split leaves an empty piece after the last newline, and for an absent list a
            // single empty one.
            if (!line.isEmpty())
                names.append(QString::fromUtf8(line).section(QStringLiteral(": "), 0, 0));
        }
        return names;
    }

    // Declared first because the initializer of `desktop` calls its path(). Members are destroyed
    // in reverse, so cupsd goes before the environment it was started in.
    TemporaryEnvironment environment;
    QString desktop = environment.path() + QStringLiteral("/home/Desktop");
    std::unique_ptr<PrivateCupsd> cups;
};

TEST_F(SupportFileTest, WithoutBrimselWhatOnlyRootMayReadIsListedAsNotCollected)
{
    const std::atomic<bool> cancelled{false};
    const QVXSupportFileJob job(QVXSupportFileParameters::supportFile(), {},
                                options(environment.path() + QStringLiteral("/no-brimsel.socket")));
    const QVXSupportFileOutcome outcome = job.run(cancelled);
    ASSERT_FALSE(outcome.archivePath.isEmpty()) << qPrintable(outcome.problem);
    EXPECT_EQ(QFileInfo(outcome.archivePath).absolutePath(), desktop);
    EXPECT_TRUE(QFileInfo(outcome.archivePath).fileName().startsWith(QStringLiteral("parlovo Support File ")));
    EXPECT_TRUE(outcome.archivePath.endsWith(QStringLiteral(".tar.gz")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(outcome.archivePath).constData(), &info), 0);
    // The mask drops the file type and keeps the permission bits. 0600 means that only the owner
    // can read the archive with its logs and settings.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const QMap<QString, QByteArray> entries = entriesOf(outcome.archivePath);
    // What an ordinary user can gather. A failure prints the names that did arrive.
    for (const char *name : {"Privacy.txt", "wexmurefax.log", "wexmurefax.log.0", "os-release", "lpstat before.txt",
                             "lpstat after.txt", "uname.txt", "packages.txt", "ip address.txt", "ip route.txt",
                             "de.wexmure.Parlovo.fax.plist", "de.wexmure.parlovoSuite.plist", "console.log"})
        EXPECT_TRUE(entries.contains(QLatin1String(name))) << name << "\n" << entries.keys().join(u' ').toStdString();
    EXPECT_EQ(entries.value(QStringLiteral("wexmurefax.log")), "2026-12-27\tJob 7\tanna\tsent\n");
    EXPECT_TRUE(entries.value(QStringLiteral("de.wexmure.parlovoSuite.plist")).contains("fritz.box"));
    // This is lpstat's answer when it reaches a scheduler, here the private cupsd from SetUp().
    EXPECT_TRUE(entries.value(QStringLiteral("lpstat before.txt")).contains("scheduler is running"))
        << entries.value(QStringLiteral("lpstat before.txt")).toStdString();
    EXPECT_TRUE(entries.value(QStringLiteral("Privacy.txt")).contains("not-collected.txt"));

    const QStringList missing = notCollected(entries);
    // What needs Brimsel is listed by name, the CUPS logs as the one name "cups" and not file by
    // file.
    for (const char *name : {"cups", "wexmurefax -v.txt", "system.log"})
        EXPECT_TRUE(missing.contains(QLatin1String(name))) << name << "\n"
                                                           << entries.value(QStringLiteral("not-collected.txt")).toStdString();
    // Being listed is not enough: no empty or partial entry may lie beside the line that calls it
    // missing.
    EXPECT_FALSE(entries.contains(QStringLiteral("wexmurefax -v.txt")));
    EXPECT_FALSE(entries.contains(QStringLiteral("cups/error_log")));
}

TEST_F(SupportFileTest, WithBrimselTheLogsAndTheDeviceListingAreInTheArchive)
{
    // Must stay alive until run() returns, since the job talks to it through the path given in the
    // options.
    ToolSocket brimsel(Brimsel::ToolName, Brimsel::commands());
    const std::atomic<bool> cancelled{false};
    const QVXSupportFileJob job(QVXSupportFileParameters::supportFile(), {}, options(brimsel.path()));
    const QVXSupportFileOutcome outcome = job.run(cancelled);
    ASSERT_FALSE(outcome.archivePath.isEmpty()) << qPrintable(outcome.problem);

    const QMap<QString, QByteArray> entries = entriesOf(outcome.archivePath);
    EXPECT_EQ(entries.value(QStringLiteral("cups/error_log")), "E [27/Dec/2026] cupsd error\n");
    EXPECT_EQ(entries.value(QStringLiteral("cups/access_log")), "localhost - root\n");
    // The address comes from the script SetUp() wrote as the backend, so it can only be here if
    // that script was really run.
    EXPECT_TRUE(entries.value(QStringLiteral("wexmurefax -v.txt")).contains("wexmurefax://127.0.0.2"));
    EXPECT_TRUE(entries.contains(QStringLiteral("system.log")));
    const QStringList missing = notCollected(entries);
    for (const char *name : {"cups", "wexmurefax -v.txt", "system.log"})
        EXPECT_FALSE(missing.contains(QLatin1String(name))) << name;
    // One check that allowed a prompt is enough, since checks that did not allow one may be in the
    // list as well.
    bool askedWithPrompt = false;
    for (const StandInPolkitAuthority::Check &check : authority().checks())
        askedWithPrompt = askedWithPrompt || (check.action == QStringLiteral("de.talvoren.QVXSupportFiles") && check.interactionAllowed);
    EXPECT_TRUE(askedWithPrompt);
}

TEST_F(SupportFileTest, ADeclinedPasswordPromptListsWhatNeededIt)
{
    // Replaces the successful prompt from SetUp(), and has to come before the job asks.
    authority().answer(QStringLiteral("de.talvoren.QVXSupportFiles"), StandInPolkitAuthority::Answer::Challenge,
                       StandInPolkitAuthority::Answer::Dismissed);
    ToolSocket brimsel(Brimsel::ToolName, Brimsel::commands());
    const std::atomic<bool> cancelled{false};
    const QVXSupportFileOutcome outcome =
        QVXSupportFileJob(QVXSupportFileParameters::supportFile(), {}, options(brimsel.path())).run(cancelled);
    ASSERT_FALSE(outcome.archivePath.isEmpty());
    const QMap<QString, QByteArray> entries = entriesOf(outcome.archivePath);
    // The line carries the actual reason, so a reader can tell a dismissed prompt from a missing
    // tool.
    EXPECT_TRUE(entries.value(QStringLiteral("not-collected.txt")).contains("wexmurefax -v.txt: The password prompt was dismissed."))
        << entries.value(QStringLiteral("not-collected.txt")).toStdString();
    // Declining costs only what needed the password; the files any user can read are still packed.
    EXPECT_TRUE(entries.contains(QStringLiteral("wexmurefax.log")));
}

TEST_F(SupportFileTest, CancellingLeavesNoArchive)
{
    std::atomic<bool> cancelled{false};
    const QVXSupportFileJob job(QVXSupportFileParameters::supportFile(), {},
                                options(environment.path() + QStringLiteral("/no-brimsel.socket")));
    // The progress callback raises the flag at step 3, which cancels in the middle of the work at
    // the same place on every run.
    const QVXSupportFileOutcome outcome = job.run(cancelled, [&](int step, const QString &) {
        if (step == 3)
            cancelled = true;
    });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.archivePath.isEmpty());
    // Hidden files count too, so a half-written archive under a dotted name would be noticed.
    EXPECT_TRUE(QDir(desktop).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(SupportFileTest, TheWindowSaysWhereTheArchiveIsAndItsCancelLeavesNone)
{
    // The window deletes itself once it is closed. The QPointer turns null at that moment, which
    // the waits below rely on; a plain pointer would dangle.
    QPointer<QVXSupportFileProgress> window = QVXSupportFileProgress::runSupportFileProgressWithParameters(
        QVXSupportFileParameters::supportFile(), {}, options(environment.path() + QStringLiteral("/no-brimsel.socket")));
    ASSERT_TRUE(window);
    // qWaitFor() keeps the event loop running, which the window needs to take in progress and the
    // end of the work.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isRunning(); }, 60000));
    const QString archive = window->outcome().archivePath;
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_TRUE(window->message().contains(QFileInfo(archive).fileName())) << qPrintable(window->message());
    EXPECT_TRUE(window->message().contains(desktop));
    // After the work has ended this simply closes the window. While work is running, as further
    // down, the same call asks for cancellation and the window stays until the work has stopped.
    window->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000)) << "Close takes the window away";
    // Clears the desktop so that the last check speaks for the cancelled run alone.
    QFile::remove(archive);

    // Cancelled at once: the steps still to come never run, and nothing is written.
    window = QVXSupportFileProgress::runSupportFileProgressWithParameters(
        QVXSupportFileParameters::supportFile(), {}, options(environment.path() + QStringLiteral("/no-brimsel.socket")));
    window->reject();
    // Read straight after reject(), before any events are handled; later the window may already be
    // gone.
    EXPECT_TRUE(window->message().contains(QStringLiteral("Cancelling"))) << qPrintable(window->message());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 60000)) << "the window goes once the work stopped";
    EXPECT_TRUE(QDir(desktop).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(SupportFileTest, AnArchiveThatCannotBeWrittenIsReportedWithItsPlace)
{
    QVXSupportFileJob::Options into = options(environment.path() + QStringLiteral("/no-brimsel.socket"));
    // This folder is never created. The job must not report success or a cancellation, but a
    // problem that names the folder.
    into.destinationFolder = environment.path() + QStringLiteral("/gone");
    const std::atomic<bool> cancelled{false};
    const QVXSupportFileOutcome outcome = QVXSupportFileJob(QVXSupportFileParameters::boxDescription(), {}, into).run(cancelled);
    EXPECT_TRUE(outcome.archivePath.isEmpty());
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_TRUE(outcome.problem.contains(into.destinationFolder)) << qPrintable(outcome.problem);
}

TEST(SupportFileArchive, EntriesLieInTheArchivesFolderAndNothingIsOverwritten)
{
    QTemporaryDir folder;
    QVXSupportFileContents contents;
    contents.add(QStringLiteral("a.txt"), "a\n");
    contents.add(QStringLiteral("cups/error_log"), "e\n");
    // Would land outside the archive's folder when unpacked, so it is refused and shows up in
    // not-collected.txt instead.
    contents.add(QStringLiteral("../escape.txt"), "x\n");
    // The newline in the reason becomes a space. Kept as it is, "and forged: line" would read as
    // an entry of its own.
    contents.notCollected(QStringLiteral("b.txt"), QStringLiteral("gone\nand forged: line"));
    // Hour, minute and second are padded to two digits and joined with dots, so 8:05:03 gives
    // "08.05.03".
    const QString base = QVXSupportFileArchive::baseName(QStringLiteral("Support"), QDateTime(QDate(2026, 12, 27), QTime(8, 5, 3)));
    EXPECT_EQ(base, QStringLiteral("Support 2026-12-27 08.05.03"));
    const QString first = QVXSupportFileArchive::freePath(folder.path(), base);
    ASSERT_TRUE(QVXSupportFileArchive::write(first, base, contents).ok());
    // The first archive now exists, so the same base name gets " 2" before the extension.
    // freePath() only picks a name and creates nothing.
    const QString second = QVXSupportFileArchive::freePath(folder.path(), base);
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("Support 2026-12-27 08.05.03 2.tar.gz"));
    EXPECT_FALSE(QVXSupportFileArchive::write(first, base, contents).ok()) << "never over an existing file";
    // Neither the refused write nor the second free path left a file behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(first).fileName()});

    const QMap<QString, QByteArray> entries = readSupportArchive(first);
    // QMap sorts its keys, so this order says nothing about the order in the archive. The folder
    // has an entry of its own, while cups/ appears only as part of a path.
    EXPECT_EQ(entries.keys(), (QStringList{base + QStringLiteral("/"), base + QStringLiteral("/a.txt"),
                                           base + QStringLiteral("/cups/error_log"), base + QStringLiteral("/not-collected.txt")}));
    // The refused name was added before b.txt was noted, yet it comes second: names turned away
    // follow the ones reported explicitly.
    EXPECT_EQ(entries.value(base + QStringLiteral("/not-collected.txt")),
              "b.txt: gone and forged: line\n../escape.txt: not a name an archive entry may have\n");
}

} // namespace
