/*
 * Runs the built backend as a separate program, with the arguments CUPS would give it, against a
 * simulated box. In most tests jobData() makes the document, send() runs the backend on it, and
 * endedCalls() waits for the box's side of the call. The results are then checked from several
 * sides: exit code, status lines, call records, log entries, archived copies and the stored resume
 * page.
 */
#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/support/FaxTestDocument.h"
#include "tests/wexmurefax/BackendRun.h"
#include "tests/wexmurefax/BackendTestEnvironment.h"
#include "wexmurefax/FaxArchive.h"
#include "wexmurefax/JobStore.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

namespace {

const QString Program = QStringLiteral(WEXMUREFAX_PROGRAM);
// Passed in the options by send() and used again by store(), so that both mean the same job.
const QString Uuid = QStringLiteral("urn:uuid:0f6d6a5c-0000-4000-8000-00000000002a");

// Direct runs of the backend against a simulated box with a fax answering station.
class BackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Result<FakeBox *> added = network.addFixtureBox(QStringLiteral("faxstation"));
        // After a fatal failure in SetUp, gtest skips the test body, so the tests may use `box`
        // without checking it for null.
        ASSERT_TRUE(added.ok()) << qPrintable(added.error().localizedDescription());
        box = *added;
        // Three pages are enough for the longest job here; jobData() takes the first `pageCount`
        // of them.
        for (int seed = 1; seed <= 3; ++seed)
            pages.append(FaxTestDocument::textPage(seed));
        // CUPS's temporary folder, which the converters' account may pass through.
        ::chmod(QFile::encodeName(temporary.path()).constData(), 0755);
    }

    CapiPeerService &peer() { return *box->service<CapiPeerService>(); }

    QProcessEnvironment environment(const QString &deviceURI) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Splits at the first equals sign only, so "A=b=c" gives the name A and the value "b=c".
        // Inserted after the system's variables, these entries win over inherited ones.
        for (const QString &entry : network.clientEnvironment())
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        env.insert(QStringLiteral("TMPDIR"), temporary.path());
        // A null string means that the variable is missing, which is not the same as an empty one.
        // It has to be removed, because the system environment may carry its own.
        if (!deviceURI.isNull())
            env.insert(QStringLiteral("DEVICE_URI"), deviceURI);
        else
            env.remove(QStringLiteral("DEVICE_URI"));
        return env;
    }

    QString boxURI() const { return QStringLiteral("wexmurefax://") + box->address().toString(); }

    QByteArray jobData(int pageCount) const
    {
        // Written outside `temporary`, since tests check that folder for leftovers of the backend.
        // EXPECT is used because ASSERT cannot be used in a function that returns a value.
        const QString path = backend.environment.path() + QStringLiteral("/job.tiff");
        EXPECT_TRUE(FaxTestDocument::write(path, pages.mid(0, pageCount)));
        return BackendTestEnvironment::contents(path);
    }

    BackendRun send(const QByteArray &options, const QByteArray &data, const QString &copies = QStringLiteral("1"),
                    const std::function<void(const BackendRun::Progress &)> &whileRunning = {})
    {
        // The order is job id, user, title, copies and options. With no sixth argument, the
        // document goes in through standard input. Id, user and title must agree with store(), and
        // the user also with the folder that archived() reads.
        return BackendRun::start(Program,
                                 {QStringLiteral("42"), QStringLiteral("root"), QStringLiteral("Angebot"), copies,
                                  QString::fromUtf8(options) + QStringLiteral(" job-uuid=") + Uuid},
                                 data, environment(boxURI()), whileRunning);
    }

    QList<CapiCallRecord> endedCalls(int count)
    {
        // Waits for exactly `count` calls with the last one ended, so one call too many fails as
        // well. `count` must be at least 1: the size check then keeps last() away from an empty
        // list.
        EXPECT_TRUE(peer().waitUntil([count](const CapiPeer &p) {
            const QList<CapiCallRecord> calls = p.calls();
            return calls.size() == count && calls.last().state == QLatin1String("ended");
        }));
        return peer().calls();
    }

    QStringList archived() const
    {
        // A missing folder gives an empty list, so a job that archived nothing shows as size 0.
        return QDir(Paths::sharedFaxFolder() + QStringLiteral("/root")).entryList(QDir::Files);
    }

    JobStore store() const
    {
        // The resume page is looked up with the same id, uuid, user and title that send() passes
        // on the command line.
        return JobStore(FaxJobContext{QStringLiteral("42"), Uuid, QStringLiteral("root"), QStringLiteral("Angebot")});
    }

    // Members are destroyed in reverse order, so the backend's environment outlasts the temporary
    // folder and the simulated network.
    BackendTestEnvironment backend;
    QTemporaryDir temporary;
    FakeBoxNetwork network;
    FakeBox *box = nullptr;
    QList<FaxTestDocument::Page> pages;
};

TEST_F(BackendTest, SendsTheJobToTheBoxAndArchivesIt)
{
    const BackendRun run = send("phone=0301234567", jobData(2));

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines.value(0), "DEBUG: wexmurefax: starting wexmurefax v2.0.0");
    EXPECT_TRUE(run.contains("INFO: Daten vorbereiten..."));
    EXPECT_TRUE(run.contains("PAGE: total 2"));
    // Waiting for the end of the call comes first, so the received file is not read while the call
    // is still running.
    const QList<CapiCallRecord> calls = endedCalls(1);
    EXPECT_EQ(calls.first().calledNumber, "0301234567");
    EXPECT_EQ(FaxTestDocument::read(peer().receivedFaxFile(calls.first().id)).size(), 2) << "the station has both pages";
    EXPECT_TRUE(BackendTestEnvironment::loggedEntries().contains("Document 'Angebot'\t0\tTransmitted successful"));
    ASSERT_EQ(archived().size(), 1);
    // The ending _U.tiff marks the copy of a job that was not sent; the busy line test expects it.
    EXPECT_FALSE(archived().first().endsWith(QStringLiteral("_U.tiff")));
    EXPECT_EQ(store().jobStartPage(), 0) << "a sent job leaves no resume entry";
    EXPECT_TRUE(QDir(temporary.path()).isEmpty()) << "the work folder is gone";
}

// No station setting is needed, as dialling 0305550 is what meets a busy line here.
TEST_F(BackendTest, ABusyLineFailsTheJobForARetry)
{
    const BackendRun run = send("phone=0305550", jobData(1));

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.contains("DEBUG: wexmurefax: finished with error result: 1"));
    // Comparing the whole list also makes sure that no second ERROR line was written.
    EXPECT_EQ(run.startingWith("ERROR: "), QList<QByteArray>{"ERROR: Fax to 0305550 not sent: the line is busy"});
    EXPECT_TRUE(BackendTestEnvironment::loggedEntries().contains("Document 'Angebot'\t7\tTransmission failed"));
    ASSERT_EQ(archived().size(), 1);
    EXPECT_TRUE(archived().first().endsWith(QStringLiteral("_U.tiff")));
}

// The station drops the first call after 1 of 3 pages, so the stored start page is 1. The second
// run then sends the remaining 2 pages, and the start page goes back to 0.
TEST_F(BackendTest, ADroppedCallIsResumedAfterTheConfirmedPages)
{
    FaxStationSettings dropping;
    dropping.ending = FaxStationSettings::DropAfterPages;
    dropping.dropAfterPages = 1;
    peer().setFaxStation(dropping);
    // Both runs use the same data, job id and uuid, as a retried job would; otherwise the second
    // would not be a resumption of the first.
    const QByteArray data = jobData(3);

    const BackendRun dropped = send("phone=0301234567", data);

    EXPECT_EQ(dropped.exitCode, 1);
    EXPECT_TRUE(dropped.contains("NOTICE: wexmurefax: 1 pages successfully transmitted so far."));
    EXPECT_EQ(store().jobStartPage(), 1);

    // Default settings replace the dropping ones, or the second call would be cut off after a page
    // too.
    peer().setFaxStation(FaxStationSettings{});
    const BackendRun resumed = send("phone=0301234567", data);

    EXPECT_EQ(resumed.exitCode, 0);
    // The box keeps the record of the dropped call, so the resumed one is the second and last.
    const QList<CapiCallRecord> calls = endedCalls(2);
    const QList<FaxTestDocument::Page> received = FaxTestDocument::read(peer().receivedFaxFile(calls.last().id));
    ASSERT_EQ(received.size(), 2) << "pages 2 and 3 only";
    // The total counts the whole document, 1 page confirmed earlier and 2 sent now, not just the
    // pages of this call.
    EXPECT_TRUE(resumed.contains("PAGE: total 3"));
    EXPECT_EQ(store().jobStartPage(), 0);
    // The resumed run's copy replaces the failed one's and holds the whole document.
    const QStringList copies = archived();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_FALSE(copies.first().endsWith(QStringLiteral("_U.tiff")));
    // Counterpart to the 2 pages at the station: the archive must have all 3.
    EXPECT_EQ(FaxTestDocument::read(Paths::sharedFaxFolder() + QStringLiteral("/root/") + copies.first()).size(), 3);
}

TEST_F(BackendTest, CancellingEndsTheCallAndASecondSignalEndsTheBackendAtOnce)
{
    // The box keeps the call dialling, so the backend is in the middle of it.
    peer().setHoldingCalls(true);
    // C3 A4 is the letter ä in UTF-8. The h after it is no hexadecimal digit, so the escape ends
    // where it should.
    const QByteArray dialling = "INFO: W\xc3\xa4hle 0301234567...";
    const BackendRun cancelled = send("phone=0301234567", jobData(1), QStringLiteral("1"), [&](const BackendRun::Progress &run) {
        // A failed ASSERT leaves only the lambda; BackendRun::start() then still waits for the
        // program, or kills it after the timeout.
        ASSERT_TRUE(run.waitForLine(dialling));
        run.signal(SIGTERM);
        // The box is released only once the cancellation is confirmed. Released earlier, the call
        // could go through before the signal is handled.
        ASSERT_TRUE(run.waitForLine("DEBUG: wexmurefax: job is cancelled"));
        peer().setHoldingCalls(false);
    });
    EXPECT_EQ(cancelled.exitCode, 1);
    EXPECT_FALSE(cancelled.contains("DEBUG: wexmurefax: job is cancelled second time"));
    EXPECT_EQ(BackendTestEnvironment::loggedEntries().last(), "Document 'Angebot'\t7\tJob cancelled");
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());

    // Needed again, because the first run's callback released the calls.
    peer().setHoldingCalls(true);
    const BackendRun killed = send("phone=0301234567", jobData(1), QStringLiteral("1"), [&](const BackendRun::Progress &run) {
        ASSERT_TRUE(run.waitForLine(dialling));
        run.signal(SIGTERM);
        // The first signal must be handled before the second is sent: two pending SIGTERMs would
        // merge into one. The box still holds the call, so it is not the call going through that
        // ends this run.
        ASSERT_TRUE(run.waitForLine("DEBUG: wexmurefax: job is cancelled"));
        run.signal(SIGTERM);
    });
    peer().setHoldingCalls(false);
    EXPECT_EQ(killed.exitCode, 1);
    EXPECT_TRUE(killed.contains("DEBUG: wexmurefax: job is cancelled second time"));
    EXPECT_TRUE(QDir(temporary.path()).isEmpty()) << "the second signal removes the job's files";
}

TEST_F(BackendTest, JobsWithoutNumberOrBoxEndAsCupsExpects)
{
    const QByteArray data = jobData(1);
    struct Case
    {
        // Null stands for no DEVICE_URI at all, the last case; the second case has a URI with the
        // scheme but no box.
        QString deviceURI;
        QByteArray options;
        int exitCode;
        QByteArray error;
    };
    const QList<Case> cases = {
        {boxURI(), "faxTo=Anna", 5, "ERROR: No fax number provided"},
        {QStringLiteral("wexmurefax://"), "phone=0301234567", 4, "ERROR: The device URI names no box"},
        {QString(), "phone=0301234567", 4, "ERROR: Missing device URI on command-line and no DEVICE_URI environment variable!"},
    };
    for (const Case &c : cases) {
        // Names the case in failure messages, as all of them share the same checks.
        SCOPED_TRACE(c.error.toStdString());
        // Started directly, because send() always passes the box's URI and a uuid. The copy count
        // "0" lets each case also check that it is taken as 1.
        const BackendRun run = BackendRun::start(
            Program, {QStringLiteral("7"), QStringLiteral("root"), QStringLiteral("t"), QStringLiteral("0"), QString::fromUtf8(c.options)},
            data, environment(c.deviceURI));
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.contains(c.error));
        EXPECT_TRUE(run.contains("DEBUG: wexmurefax: copies \"0\" taken as 1"));
    }
    // None of the cases may have got as far as dialling.
    EXPECT_TRUE(peer().calls().isEmpty());
}

TEST_F(BackendTest, CommandLinesOtherThanCupssGiveTheUsage)
{
    // Two, two and three arguments, where a job has five or six. The first list also shows that -v
    // with something after it is not the version request.
    for (const QStringList &arguments : QList<QStringList>{{QStringLiteral("-v"), QStringLiteral("x")},
                                                           {QStringLiteral("a"), QStringLiteral("b")},
                                                           {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}}) {
        const BackendRun run = BackendRun::start(Program, arguments, {}, environment(boxURI()));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.lines.value(0), "Usage: " + QFile::encodeName(Program) + " job-id user title copies options [file]");
    }
    // Alone, -v succeeds and writes to standard output, whereas the usage text is looked for on
    // standard error.
    const BackendRun version = BackendRun::start(Program, {QStringLiteral("-v")}, {}, environment(boxURI()));
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.output.startsWith("wexmurefax version 2.0.0\n"));
}

TEST_F(BackendTest, WithoutArgumentsItListsTheBoxesThatAnswerTheProbe)
{
    // The null URI takes DEVICE_URI out of the environment, so the box can only be found by
    // searching.
    const BackendRun run = BackendRun::start(Program, {}, {}, environment(QString()));
    EXPECT_EQ(run.exitCode, 0);
    // The space after the address belongs to the check: without it, a longer address that begins
    // the same way would pass.
    EXPECT_TRUE(run.output.startsWith("direct wexmurefax://" + box->address().toString().toUtf8() + " "))
        << run.output.constData();
    EXPECT_EQ(run.output.count('\n'), 1) << "one line for the one box";
}

TEST_F(BackendTest, ANamedFileIsSentInsteadOfStandardInput)
{
    const QString named = backend.environment.path() + QStringLiteral("/named.tiff");
    ASSERT_TRUE(BackendTestEnvironment::write(named, jobData(1)));
    const QString link = backend.environment.path() + QStringLiteral("/link.tiff");
    // The link leads to the very file that the first run accepts, so the link itself is the only
    // difference between the runs.
    ASSERT_TRUE(QFile::link(named, link));
    // Five arguments; each run appends its file as the sixth.
    const QStringList arguments = {QStringLiteral("42"), QStringLiteral("root"), QStringLiteral("t"), QStringLiteral("1"),
                                   QStringLiteral("phone=0301234567")};

    // Standard input is empty here, so a successful run must have taken its document from the
    // named file.
    const BackendRun run = BackendRun::start(Program, arguments + QStringList{named}, {}, environment(boxURI()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(run.startingWith("DEBUG: wexmurefax: input file copied to ").isEmpty());

    const BackendRun refused = BackendRun::start(Program, arguments + QStringList{link}, {}, environment(boxURI()));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_FALSE(refused.startingWith("ERROR: unable to copy to temporary file").isEmpty()) << "symlinks are not followed";
}

} // namespace
