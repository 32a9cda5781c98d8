/*
 * Runs whole fax jobs against a scripted far end and checks what reaches the call, the CUPS status
 * lines, the shared log, the resume store and the archive folder. The fixture prepares a request,
 * five sample pages and a work folder; a test writes some of the pages as job data, scripts the
 * calls and starts the job through run(). Each run builds a new FaxJob, so a second run knows of
 * the first only through the store, the files and the fixture's other members. The transmitter
 * confirms pages in that same store, which is how a retry learns where to go on. The cancel flag
 * is static state shared by every run, so it is reset after each test.
 */
#include "tests/support/FaxTestDocument.h"
#include "tests/wexmurefax/BackendTestEnvironment.h"
#include "tests/wexmurefax/TestDocuments.h"
#include "wexmurefax/CapiControllerSelection.h"
#include "wexmurefax/FaxArchive.h"
#include "wexmurefax/FaxJob.h"
#include "wexmurefax/FaxTransmitter.h"
#include "wexmurefax/JobCancellation.h"
#include "wexmurefax/JobWorkFolder.h"
#include "wexmurefax/TFax.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cups/backend.h>

#include <functional>
#include <numeric>

namespace {

// The far end of the calls as the test scripts them: each call confirms some
// pages (as the fax modem does in the resume store) and returns a status.
class ScriptedTransmitter final : public FaxTransmitter
{
public:
    // A default-constructed entry is a call that confirms every page and returns status 0, so a
    // test scripts only the calls that are to go otherwise.
    struct Call
    {
        int status = 0;
        int confirmedPages = -1;  // -1: every page sent
        // Runs after the pages were confirmed and before the status is returned, so a test can
        // raise a cancel in mid-call while the store has already moved on.
        std::function<void()> during;
        // Tells apart causes that share a status: status 4 with engineFailure set is reported as a
        // failure to dial, without it as a failed fax exchange.
        FaxCallReport report {};
    };
    // The pages are decoded at the time of the call, because the file to send holds other pages by
    // the next one: a resumed copy sends two pages and the copy after it three.
    struct Made
    {
        CapiConnectionSettings settings;
        QList<FaxTestDocument::Page> pages;
    };

    // Used up from the front, one entry per call; once it is empty, further calls succeed with
    // every page confirmed.
    QList<Call> script;
    QList<Made> made;
    QString host;
    QList<int> controllerTypes;
    bool controllerFails = false;

    void setCapiHost(const QString &capiHost) override { host = capiHost; }
    // Gives a different number for VoIP (5), analogue (4) and anything else (1), so the controller
    // in the call's settings shows which type was asked for. The type is recorded before a failure
    // is returned, so a failed lookup leaves its trace too.
    Result<int> controllerForType(int type) override
    {
        controllerTypes.append(type);
        if (controllerFails)
            return QVXError(QVXCapiControllerErrorDomain, QVXCapiControllerErrorProfileUnavailable, QStringLiteral("no box"));
        return type == CapiControllerVoIP ? 5 : type == CapiControllerAnalogExtern ? 4 : 1;
    }
    // Refusing sends the job down the path that reports "set_realtime () failed." and still dials:
    // missing priority must not cost the fax.
    bool raisePriority() override { return false; }
    // Plays one call in the order a real one would leave its traces: read the file, confirm pages
    // in the store, run the hook, then hand over report and status.
    int transmit(const CapiConnectionSettings &settings, FaxLog &, JobStore &store, FaxCallReport &report) override
    {
        Made call{settings, FaxTestDocument::read(settings.fileToSend)};
        made.append(call);
        const Call next = script.isEmpty() ? Call{} : script.takeFirst();
        // -1 becomes the page count of the file just read, not of the whole document, so a resumed
        // call with two pages left confirms two.
        const int confirm = next.confirmedPages < 0 ? int(call.pages.size()) : next.confirmedPages;
        // Counts on from where the store stands: a job resumed after 2 of 5 pages that confirms
        // its 3 pages ends at 5. With 0 to confirm the store is left untouched.
        for (int page = 0; page < confirm; ++page)
            store.setJobStartPage(store.jobStartPage() + 1);
        if (next.during)
            next.during();
        report = next.report;
        return next.status;
    }
};

class FaxJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.create().ok());
        // Every page gets its own seed so that pages can be told apart; document.at(0) is what
        // page 1 of the job data should look like when it arrives.
        for (int seed = 1; seed <= 5; ++seed)
            document.append(FaxTestDocument::textPage(seed, 400));
        request.job = FaxJobContext{QStringLiteral("42"), QStringLiteral("urn:uuid:1234"), QStringLiteral("root"),
                                    QStringLiteral("Angebot")};
        request.host = QStringLiteral("127.0.0.2");
        // The state is judged apart from the number: with the phone still filled in, a state of
        // Absent ends the job for want of a number.
        request.options.phoneState = FaxJobOptions::Number::Valid;
        request.options.phone = QStringLiteral("0301234567");
    }

    // Without the reset a cancel raised in one test would stop the runs of the next one before
    // their first call.
    void TearDown() override { JobCancellation::reset(); }

    // Takes pages from the front of the document; a count above five still writes five, as mid()
    // ends with the list.
    void writeJobData(int pages) { ASSERT_TRUE(FaxTestDocument::write(folder.jobData(), document.mid(0, pages))); }

    // Builds a new job for each run, as CUPS starts the backend anew for each attempt. Whatever a
    // retry takes over has to come from the store and the files.
    int run() { return FaxJob(request, transmitter, folder).run(); }

    // A new object on each call, which works because the entries are kept outside it under the
    // job's identity: a start page set through one object is read back through the next.
    JobStore store() const { return JobStore(request.job); }

    // The archived copy in the user's folder.
    QStringList archived() const
    {
        return QDir(FaxArchive(request.job).userFolderPath()).entryList(QDir::Files);
    }
    // value(0) gives an empty name if nothing was archived, so the path then names the folder
    // itself instead of the list being read out of range.
    QString archivedPath() const { return FaxArchive(request.job).userFolderPath() + QLatin1Char('/') + archived().value(0); }

    // Whether a page sent is the original's: efix moves the image by a row or so
    // and redraws a few rows, so nearly all of the original's black rows must
    // be found again at the same distance from the first one.
    static bool samePage(const FaxTestDocument::Page &sent, const FaxTestDocument::Page &original)
    {
        // Gives -1 for a page without a black row, which the caller has to sort out before it uses
        // the result as a row number.
        auto firstBlack = [](const FaxTestDocument::Page &page) {
            for (int row = 0; row < page.rows.size(); ++row) {
                if (page.hasBlackIn(row, 1))
                    return row;
            }
            return -1;
        };
        const int sentFirst = firstBlack(sent);
        const int originalFirst = firstBlack(original);
        // A blank page matches nothing, not even another blank one. This also keeps the count of
        // black rows above 0; with 0 rows the comparison at the end would be 0 >= 0 and pass.
        if (sentFirst < 0 || originalFirst < 0)
            return false;
        int black = 0;
        int found = 0;
        for (int row = originalFirst; row < original.rows.size(); ++row) {
            // White rows are left out of the score, since they look alike on every page and would
            // lift it for wrong pages too.
            if (!original.hasBlackIn(row, 1))
                continue;
            ++black;
            // Same distance from the first black row: if that is row 40 in the original and row 41
            // in the page sent, original row 100 is looked for at 100 - 40 + 41 = 101.
            const int at = row - originalFirst + sentFirst;
            // The bound is tested first, as a page moved down can push its last rows past the end;
            // such rows count as not found.
            found += at < sent.rows.size() && sent.rows.at(at) == original.rows.at(row);
        }
        // Nine in ten without fractions: of 400 black rows, 360 found pass (3600 >= 3600) and 359
        // do not (3590).
        return found * 10 >= black * 9;
    }

    // Members are built in this order and destroyed in reverse, so the test environment is in
    // place before the work folder and is taken down after it.
    BackendTestEnvironment backend;
    JobWorkFolder folder;
    QList<FaxTestDocument::Page> document;
    FaxJobRequest request;
    ScriptedTransmitter transmitter;
};

// A copy is a call of its own with the full set of pages, while the archive and the resume entry
// belong to the job as a whole.
TEST_F(FaxJobTest, SendsEveryCopyFromTheSamePages)
{
    writeJobData(3);
    request.copies = 2;

    EXPECT_EQ(run(), CUPS_BACKEND_OK);

    ASSERT_EQ(transmitter.made.size(), 2);
    for (const ScriptedTransmitter::Made &call : transmitter.made) {
        ASSERT_EQ(call.pages.size(), 3);
        EXPECT_TRUE(samePage(call.pages.at(0), document.at(0)));
        EXPECT_TRUE(samePage(call.pages.at(2), document.at(2)));
        // Guards the helper: if samePage() accepted any two pages, the checks above would prove
        // nothing.
        EXPECT_FALSE(samePage(call.pages.at(1), document.at(0)));
    }
    EXPECT_TRUE(backend.status.contains("NOTICE: wexmurefax: Transmission succeeded normally, start of next copy, 1 of 2 remaining"));
    // The total runs over the copies: 2 times 3 pages.
    EXPECT_TRUE(backend.status.contains("PAGE: total 6"));
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: transmitting file " + QFile::encodeName(folder.send())
                                        + " starting with page 1 copy 2 of 2"));
    // The code in the second field tells a copy that another one follows (3) from the last one
    // (0).
    EXPECT_EQ(BackendTestEnvironment::loggedEntries(),
              (QList<QByteArray>{"Document 'Angebot'\t3\tTransmitted successful, starting next copy",
                                 "Document 'Angebot'\t0\tTransmitted successful"}));
    // Only the sum counts, so the wait between the two copies may be split into any number of
    // sleeps. Ten seconds in all also shows that there is no wait after the last copy on top of
    // it.
    const QList<std::chrono::milliseconds> sleeps = backend.clock->sleeps();
    EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(0)), std::chrono::seconds(10));
    // Success has to clear the entry; a start page left behind would make a later run of the same
    // job skip pages.
    EXPECT_EQ(store().jobStartPage(), 0);
    EXPECT_EQ(store().jobStartCopy(), 0);
    // One file for the job, not one per copy, and without the ending _U that marks a document that
    // was not sent.
    ASSERT_EQ(archived().size(), 1);
    EXPECT_FALSE(archived().first().endsWith(QStringLiteral("_U.tiff")));
    EXPECT_EQ(TestDocuments::tiffPageCount(archivedPath()), 3);
}

TEST_F(FaxJobTest, ARetriedJobSendsOnlyThePagesAfterTheConfirmedOnes)
{
    writeJobData(5);
    // The start page is the number of confirmed pages and so the zero-based index of the next one:
    // 2 means that document.at(2) goes out first.
    store().setJobStartPage(2);

    EXPECT_EQ(run(), CUPS_BACKEND_OK);

    ASSERT_EQ(transmitter.made.size(), 1);
    const QList<FaxTestDocument::Page> sent = transmitter.made.first().pages;
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(samePage(sent.at(0), document.at(2)));
    EXPECT_TRUE(samePage(sent.at(2), document.at(4)));
    // The total takes in the pages of the earlier attempt: 2 confirmed before plus 3 sent now.
    EXPECT_TRUE(backend.status.contains("PAGE: total 5"));
    EXPECT_EQ(TestDocuments::tiffPageCount(archivedPath()), 5) << "the archive holds the whole document";
}

TEST_F(FaxJobTest, AResumedSecondCopyNeitherFailsNorSendsTheFirstAgain)
{
    writeJobData(3);
    request.copies = 3;
    store().setJobStart(1, 1);  // copy 1 went through, page 1 of copy 2 too

    EXPECT_EQ(run(), CUPS_BACKEND_OK);

    ASSERT_EQ(transmitter.made.size(), 2);
    // Pages 2 and 3 complete the second copy. The third one needs all three pages again, so the
    // start page must go back to 0 and the file to send must be built anew between the calls.
    EXPECT_EQ(transmitter.made.at(0).pages.size(), 2);
    EXPECT_TRUE(samePage(transmitter.made.at(0).pages.at(0), document.at(1)));
    EXPECT_EQ(transmitter.made.at(1).pages.size(), 3);
    // The store counts what is done and the status line names what comes next, so 1 and 1 in the
    // store read as page 2 and copy 2 here.
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: transmitting file " + QFile::encodeName(folder.send())
                                        + " starting with page 2 copy 2 of 3"));
    // 4 pages from the earlier attempt, 2 to finish the second copy and 3 for the third make 3
    // copies of 3 pages.
    EXPECT_TRUE(backend.status.contains("PAGE: total 9"));
    EXPECT_EQ(store().jobStartCopy(), 0);
}

// A start page equal to the page count leaves nothing to send. The job must then end as sent,
// neither dialling with an empty file nor failing, and must clear its entry like any other
// success.
TEST_F(FaxJobTest, AJobWhosePagesWereAllConfirmedCountsAsSentWithoutACall)
{
    writeJobData(2);
    store().setJobStartPage(2);

    EXPECT_EQ(run(), CUPS_BACKEND_OK);

    EXPECT_TRUE(transmitter.made.isEmpty());
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: We assume final success!"));
    EXPECT_TRUE(backend.status.contains("PAGE: total 2"));
    EXPECT_TRUE(BackendTestEnvironment::loggedEntries().isEmpty());
    EXPECT_EQ(store().jobStartPage(), 0);
}

// CUPS_BACKEND_FAILED leaves the job to the queue's error policy, so everything a retry needs must
// be in place when the run ends: the confirmed pages in the store and a single copy marked _U in
// the archive.
TEST_F(FaxJobTest, FailedCallsEndTheRunForCupsToRetry)
{
    // The first three members and confirmed set up the call; notices and error are what must come
    // out. confirmed serves twice, as pages the call confirms and as the start page expected
    // afterwards.
    struct Case
    {
        int status;
        FaxCallReport report;
        QString controllerType;
        int confirmed;
        QList<QByteArray> notices;
        QByteArray error;
    };
    // Several cases share a status and differ in one other input, to show what decides the text:
    // FaxCallClearedNormal adds the hint at the event log for VoIP only, and FaxCallInPhaseB
    // becomes a timeout once the report has timedOut set.
    const QList<Case> cases = {
        {FaxCallUserBusy, {}, QVXCapiControllerTypeS0Extern, 0, {}, "ERROR: Fax to 0301234567 not sent: the line is busy"},
        {FaxCallClearedNormal, {}, QVXCapiControllerTypeVoIP, 0, {"NOTICE: Please look at the box event log to see the detailed reason."},
         "ERROR: Fax to 0301234567 not sent: the call could not be made (the box's event log may say why)"},
        {FaxCallClearedNormal, {}, QVXCapiControllerTypeS0Extern, 0, {},
         "ERROR: Fax to 0301234567 not sent: the call could not be made (the box's event log may say why)"},
        {TransmitFaxConnectRequestFailed, {.engineFailure = true}, QVXCapiControllerTypeS0Extern, 0,
         {"NOTICE: wexmurefax: transmitting fax failed with status 4"}, "ERROR: Fax to 0301234567 not sent: the box could not be asked to dial"},
        // The same number as the fax exchange's completion code (T.30's T3 timer).
        {TransmitFaxConnectRequestFailed, {}, QVXCapiControllerTypeS0Extern, 0,
         {"NOTICE: wexmurefax: transmitting fax failed with status 4"},
         "ERROR: Fax to 0301234567 not sent: the fax exchange with the far end failed: " + TFax::completionText(4) + " (4)"},
        {FaxCallInPhaseB, {}, QVXCapiControllerTypeS0Extern, 3,
         {"NOTICE: wexmurefax: transmitting fax failed with status -1", "NOTICE: wexmurefax: 3 pages successfully transmitted so far."},
         "ERROR: Fax to 0301234567 not sent: the call was dropped during the transfer"},
        {FaxCallInPhaseB, {.timedOut = true}, QVXCapiControllerTypeS0Extern, 0,
         {"NOTICE: wexmurefax: transmitting fax failed with status -1"},
         "ERROR: Fax to 0301234567 not sent: the call took longer than a fax of its pages may and was cleared"},
        {FaxCallB3Connected, {.givenUp = true}, QVXCapiControllerTypeS0Extern, 0, {},
         "ERROR: Fax to 0301234567 not sent: the box did not end the call when asked, so it was given up"},
    };
    // Log, archive folder and resume entry outlive a run and are removed for each case. A start
    // page of 3 left by one case would make the next call send only 2 of the 5 pages and leave the
    // wrong count in the store.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        backend.status.clear();
        QFile::remove(FaxLog::logPath());
        QDir(FaxArchive(request.job).userFolderPath()).removeRecursively();
        store().removeJobStartPage();
        transmitter.made.clear();
        // Filled in the order status, confirmed pages, hook, report; the empty third member is a
        // hook that is not called.
        transmitter.script = {{c.status, c.confirmed, {}, c.report}};
        request.options.controllerType = c.controllerType;
        writeJobData(5);

        EXPECT_EQ(run(), CUPS_BACKEND_FAILED);

        EXPECT_EQ(transmitter.made.size(), 1);
        EXPECT_EQ(backend.status.startingWith("NOTICE: "), c.notices);
        EXPECT_EQ(backend.status.startingWith("ERROR: "), QList<QByteArray>{c.error}) << "one line, the cause with the number";
        EXPECT_EQ(BackendTestEnvironment::loggedEntries(), QList<QByteArray>{"Document 'Angebot'\t7\tTransmission failed"});
        EXPECT_EQ(store().jobStartPage(), c.confirmed) << "kept for the retry";
        ASSERT_EQ(archived().size(), 1);
        EXPECT_TRUE(archived().first().endsWith(QStringLiteral("_U.tiff")));
    }
}

TEST_F(FaxJobTest, EachAttemptReplacesTheCopyTheLastOneLeft)
{
    writeJobData(2);
    // The empty third entry is the default call, which confirms every page and succeeds.
    transmitter.script = {{FaxCallUserBusy, 0, {}}, {FaxCallNoAnswer, 0, {}}, {}};

    EXPECT_EQ(run(), CUPS_BACKEND_FAILED);
    const QStringList first = archived();
    ASSERT_EQ(first.size(), 1);
    // Time has to pass so that the second attempt's copy can be told from the first by its file
    // name, which the comparison with the earlier list relies on.
    backend.clock->advance(std::chrono::minutes(5));
    EXPECT_EQ(run(), CUPS_BACKEND_FAILED);
    ASSERT_EQ(archived().size(), 1) << "CUPS's retry leaves no second failed copy";
    EXPECT_NE(archived(), first);
    EXPECT_TRUE(archived().first().endsWith(QStringLiteral("_U.tiff")));

    backend.clock->advance(std::chrono::minutes(5));
    EXPECT_EQ(run(), CUPS_BACKEND_OK);
    ASSERT_EQ(archived().size(), 1);
    EXPECT_FALSE(archived().first().endsWith(QStringLiteral("_U.tiff"))) << "the sent copy replaces the failed one";
    // Success also drops the store's record of the archived copy, so no later run can take the
    // sent document for a failed one to be replaced.
    EXPECT_TRUE(store().archivedCopy().isEmpty());
}

// Confirmed pages outweigh the status of the call: with -1 both pages are confirmed each time, so
// the bad ending is logged as a minor error, with code 4 while a copy is still to come and 1 after
// the last. The same kind of ending with pages missing would fail the job.
TEST_F(FaxJobTest, AnErrorAfterEveryPageWasConfirmedCountsAsSent)
{
    writeJobData(2);
    request.copies = 2;
    transmitter.script = {{FaxCallClearedOtherCause, -1, {}}, {FaxCallClearedOtherCause, -1, {}}};

    EXPECT_EQ(run(), CUPS_BACKEND_OK);

    EXPECT_EQ(transmitter.made.size(), 2);
    EXPECT_TRUE(backend.status.contains("NOTICE: wexmurefax: Restarting transmission with start of next copy, 1 of 2 remaining"));
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: We assume final success!"));
    EXPECT_EQ(BackendTestEnvironment::loggedEntries(),
              (QList<QByteArray>{"Document 'Angebot'\t4\tTransmission had minor errors, assuming success and starting next copy",
                                 "Document 'Angebot'\t1\tTransmission had minor errors, assuming success"}));
}

TEST_F(FaxJobTest, CancellationIsHeededBeforeACallAndBetweenCopies)
{
    writeJobData(2);
    request.copies = 2;
    // Calls the signal handler directly during the first call, after both of its pages were
    // confirmed, so that the copy itself is complete when the job notices the cancel.
    transmitter.script = {{0, -1, [] { JobCancellation::handleSignal(); }}};

    EXPECT_EQ(run(), CUPS_BACKEND_FAILED);

    EXPECT_EQ(transmitter.made.size(), 1) << "the second copy is not dialled";
    // The pause between copies is cut short by a cancel: one sleep at most may have been started.
    EXPECT_LT(backend.clock->sleeps().size(), 2);
    EXPECT_EQ(BackendTestEnvironment::loggedEntries().last(), "Document 'Angebot'\t7\tJob cancelled");

    // The cancel flag is left set on purpose, so the second run meets it before it dials.
    transmitter.made.clear();
    EXPECT_EQ(run(), CUPS_BACKEND_FAILED);
    EXPECT_TRUE(transmitter.made.isEmpty()) << "cancelled before the attempt";
    // The first copy is done and stays counted through both cancelled runs.
    EXPECT_EQ(store().jobStartCopy(), 1) << "a cancelled job keeps its entry";
}

TEST_F(FaxJobTest, ACallEndedByTheCancelIsLoggedAsCancelled)
{
    writeJobData(2);
    // One status from the state of the call and one from the engine: once a cancel was raised,
    // neither may be reported as a failure of its own.
    for (const int status : {int(FaxCallInPhaseB), int(TransmitFaxMessageLoopFailed)}) {
        SCOPED_TRACE(status);
        // The pass before left the flag set; without the reset the second one would end before its
        // call and never reach the status under test.
        JobCancellation::reset();
        backend.status.clear();
        store().removeJobStartPage();
        // One of the two pages stays unconfirmed, so the call cannot fall under the rule that
        // counts a failed call as sent once every page is through. engineFailure follows the sign
        // of the status: it is false for FaxCallInPhaseB, which is -1.
        transmitter.script = {{status, 1, [] { JobCancellation::handleSignal(); }, {.engineFailure = status > 0}}};

        EXPECT_EQ(run(), CUPS_BACKEND_FAILED);

        EXPECT_EQ(BackendTestEnvironment::loggedEntries().last(), "Document 'Angebot'\t7\tJob cancelled");
        EXPECT_TRUE(backend.status.startingWith("ERROR: ").isEmpty()) << "a cancel is no failure to tell";
    }
}

// The exit code separates bad data from a bad call: the same data would give no page at the next
// attempt either, so the job ends with CUPS_BACKEND_CANCEL and not with CUPS_BACKEND_FAILED.
TEST_F(FaxJobTest, DataThatCanNeverGiveAPageCancelsTheJob)
{
    // A two-dimensional TIFF, which efix cannot read, makes no page.
    const QString twoDimensional = folder.path() + QStringLiteral("/2d.tiff");
    ASSERT_TRUE(TestDocuments::writePdf(folder.path() + QStringLiteral("/doc.pdf"), 1));
    QProcess gs;
    // The tiffg4 device writes a valid TIFF, so the data passes as the right type of file and the
    // job has to notice that the conversion itself gave nothing.
    gs.start(QStringLiteral("/usr/bin/gs"), {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                                             QStringLiteral("-sDEVICE=tiffg4"), QStringLiteral("-sOutputFile=") + twoDimensional,
                                             folder.path() + QStringLiteral("/doc.pdf")});
    ASSERT_TRUE(gs.waitForFinished(30000));
    struct Case
    {
        const char *what;
        QByteArray data;
        QByteArray error;
    };
    // Three messages for three causes: no TIFF, no data, and a TIFF that yields no page. The bare
    // header is passed with its length of 8, because it holds zero bytes at which QByteArray would
    // otherwise end it after 3.
    const QList<Case> cases = {
        {"a PDF CUPS did not convert", QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n"),
         "ERROR: The document cannot be faxed: the job data is no TIFF file"},
        {"nothing, as a failed conversion passes on", QByteArray(),
         "ERROR: The document cannot be faxed: it could not be converted into fax pages"},
        {"a TIFF header and nothing more", QByteArray("II*\0\x08\0\0\0", 8), "ERROR: The document cannot be faxed: efix made no page of it"},
        {"a two-dimensional TIFF", BackendTestEnvironment::contents(twoDimensional),
         "ERROR: The document cannot be faxed: efix made no page of it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.status.clear();
        QDir(FaxArchive(request.job).userFolderPath()).removeRecursively();
        ASSERT_TRUE(BackendTestEnvironment::write(folder.jobData(), c.data));

        EXPECT_EQ(run(), CUPS_BACKEND_CANCEL) << "CUPS cancels it instead of retrying";

        EXPECT_EQ(backend.status.startingWith("ERROR: "), QList<QByteArray>{c.error});
        EXPECT_TRUE(transmitter.made.isEmpty());
        // With no pages the start page 0 equals the page count 0, which looks like a job whose
        // pages were all confirmed. It must not be taken for one.
        EXPECT_FALSE(backend.status.contains("DEBUG: wexmurefax: We assume final success!"));
        ASSERT_EQ(archived().size(), 1);
        EXPECT_TRUE(archived().first().endsWith(QStringLiteral("_U.tiff")));
        EXPECT_EQ(BackendTestEnvironment::contents(archivedPath()), c.data) << "the job data as received";
    }
    EXPECT_TRUE(store().archivedCopy().isEmpty()) << "a cancelled job is not tried again";
}

TEST_F(FaxJobTest, TheConvertersRunAsTheUnprivilegedAccount)
{
    const Result<std::optional<ProgramAccount>> account = unprivilegedAccount();
    // Switching accounts needs root, and the lookup may fail or find no account; both are ruled
    // out here because *account is dereferenced further down.
    if (::geteuid() != 0 || !account.ok() || !*account)
        GTEST_SKIP() << "needs root (as CUPS runs the backend) and the account \"" << UnprivilegedAccountName << "\"";
    writeJobData(2);
    // FaxPages is used directly and not through a job, so the page files are still there when
    // their owner is looked up; removePages() takes them away at the end.
    FaxPages pages(folder.path(), [] { return false; });
    ASSERT_EQ(pages.convert(folder.jobData(), {}).value(), 2);
    const QString convert = folder.path() + QLatin1Char('/') + QLatin1String(JobWorkFolder::ConvertName);
    for (const QString &page : {QStringLiteral("/page0001"), QStringLiteral("/page0002")}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(convert + page).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, (*account)->uid) << "written by efix as " << UnprivilegedAccountName;
    }
    ASSERT_TRUE(pages.join(1, 2, folder.send()).ok());
    struct stat joined {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.send()).constData(), &joined), 0);
    // tiffcp writes joined.tiff into the convert folder under the other account, while the file to
    // send must belong to user 0, so the result has to be copied and not just moved.
    EXPECT_EQ(joined.st_uid, 0u) << "the backend's own copy of what tiffcp made";
    EXPECT_EQ(TestDocuments::tiffPageCount(folder.send()), 2);
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: command: /usr/bin/tiffcp " + QFile::encodeName(convert)
                                        + "/page0001 " + QFile::encodeName(convert) + "/page0002 " + QFile::encodeName(convert)
                                        + "/joined.tiff (as lp)"));
    pages.removePages();
}

TEST_F(FaxJobTest, JobsThatCannotBeSentEndWithoutACall)
{
    struct Case
    {
        std::function<void(FaxJobRequest &)> change;
        int exitCode;
        QByteArray error;
    };
    // Faults in the job's number end with CUPS_BACKEND_CANCEL, which drops this job alone. A
    // missing box or device URI is a fault of the queue and would hit the next job as well, so
    // those end with CUPS_BACKEND_STOP. The number with +49 counts as valid but cannot be turned
    // into digits to dial while the settings name no country.
    const QList<Case> cases = {
        {[](FaxJobRequest &r) { r.options.phoneState = FaxJobOptions::Number::Absent; }, CUPS_BACKEND_CANCEL,
         "ERROR: No fax number provided"},
        {[](FaxJobRequest &r) { r.options.phoneState = FaxJobOptions::Number::Invalid; }, CUPS_BACKEND_CANCEL,
         "ERROR: The fax number holds characters that cannot be dialled"},
        {[](FaxJobRequest &r) { r.options.phone = QStringLiteral("+49301234567"); }, CUPS_BACKEND_CANCEL,
         "ERROR: The fax number +49301234567 cannot be dialled; is the country in the fax settings set?"},
        {[](FaxJobRequest &r) { r.host.clear(); }, CUPS_BACKEND_STOP, "ERROR: The device URI names no box"},
        {[](FaxJobRequest &r) {
             r.deviceURIError = "ERROR: Missing device URI on command-line and no DEVICE_URI environment variable!";
         },
         CUPS_BACKEND_STOP, "ERROR: Missing device URI on command-line and no DEVICE_URI environment variable!"},
    };
    writeJobData(1);
    // Each change edits the request in place, so every case starts from this copy; otherwise the
    // host cleared by the fourth case would still be missing in the fifth.
    const FaxJobRequest original = request;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        backend.status.clear();
        QDir(FaxArchive(request.job).userFolderPath()).removeRecursively();
        request = original;
        c.change(request);

        EXPECT_EQ(run(), c.exitCode);

        EXPECT_TRUE(backend.status.contains(c.error));
        EXPECT_TRUE(transmitter.made.isEmpty());
        EXPECT_TRUE(BackendTestEnvironment::loggedEntries().isEmpty()) << "no document line";
        // Even a job that never gets as far as a call leaves its document in the user's folder,
        // marked as not sent.
        ASSERT_EQ(archived().size(), 1);
        EXPECT_TRUE(archived().first().endsWith(QStringLiteral("_U.tiff")));
    }
}

TEST_F(FaxJobTest, TheCallCarriesTheJobsAndTheSettingsChoices)
{
    writeJobData(1);
    // The settings hold standing choices and the options those of this job. Both give a fax number
    // here to show that the job's wins: +49 30 2222 is expected below, not +49 30 1111.
    request.settings.telephoneCountry = QStringLiteral("DE");
    request.settings.callingMSN = QStringLiteral("987654");
    request.settings.controllerType = QVXCapiControllerTypeVoIP;
    request.settings.localHeaderInfo = QStringLiteral("Bäckerei Müller");
    request.settings.faxNumber = QStringLiteral("+49 30 1111");
    request.options.phone = QStringLiteral("+49301234567");
    request.options.prefixState = FaxJobOptions::Number::Valid;
    request.options.prefix = QStringLiteral("0");
    request.options.localFaxNumber = QStringLiteral("+49 30 2222");

    EXPECT_EQ(run(), CUPS_BACKEND_OK);

    ASSERT_EQ(transmitter.made.size(), 1);
    const CapiConnectionSettings &call = transmitter.made.first().settings;
    EXPECT_EQ(transmitter.host, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(transmitter.controllerTypes, QList<int>{CapiControllerVoIP});
    // The scripted lookup's answer for VoIP, so the type from the settings reached the lookup and
    // the answer reached the call.
    EXPECT_EQ(call.controller, 5u);
    EXPECT_EQ(call.cipValue, 17u);
    // With the country DE, +49301234567 becomes the national 0301234567, and the prefix 0 goes in
    // front of that.
    EXPECT_EQ(call.destinationNumber, "00301234567");
    EXPECT_EQ(call.callingNumber, "987654");
    EXPECT_EQ(call.localStationIdentifier, "+49 30 2222");
    // The literal is split after \x84 because the c that follows is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(call.headerInfo, QByteArray("B\x84""ckerei M\x81ller")) << "code page 850";
    // The length 15 fits one byte per character, as in the bytes sent; the UTF-8 text shown in the
    // same line takes 17.
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: _capiConnection.localHeaderInfo B\xc3\xa4""ckerei M\xc3\xbcller flen 15"))
        << "diagnostics show the text, not its code page 850 bytes";
    EXPECT_EQ(call.capiHost, QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(backend.status.contains("set_realtime () failed."));
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: fax number 00301234567 to  from 987654"));

    // A line the box does not have fails the job before anything is dialled.
    transmitter.made.clear();
    transmitter.controllerFails = true;
    EXPECT_EQ(run(), CUPS_BACKEND_FAILED);
    EXPECT_TRUE(transmitter.made.isEmpty());
    // The text of the lookup's error goes into the log line in place of the default text for code
    // 7.
    EXPECT_EQ(BackendTestEnvironment::loggedEntries().last(), "Document 'Angebot'\t7\tno box");
}

TEST_F(FaxJobTest, TheTotalSidesOptionCountsOnlyWhenItFitsThePages)
{
    // Job data that holds both copies: the last copy's pages are sent, twice.
    writeJobData(4);
    // Four sides for two copies make 4 / 2 = 2 pages per copy, so each of the two calls sends
    // pages 3 and 4 and the total is 4, not 8.
    request.copies = 2;
    request.options.totalSides = 4;

    EXPECT_EQ(run(), CUPS_BACKEND_OK);
    ASSERT_EQ(transmitter.made.size(), 2);
    ASSERT_EQ(transmitter.made.first().pages.size(), 2);
    EXPECT_TRUE(samePage(transmitter.made.first().pages.at(0), document.at(2)));
    EXPECT_TRUE(backend.status.contains("PAGE: total 4"));

    // More sides than pages: as if the option were absent.
    transmitter.made.clear();
    request.copies = 1;
    // Nine sides cannot fit four pages, so the option is dropped and the single copy sends all
    // four.
    request.options.totalSides = 9;
    EXPECT_EQ(run(), CUPS_BACKEND_OK);
    ASSERT_EQ(transmitter.made.size(), 1);
    EXPECT_EQ(transmitter.made.first().pages.size(), 4);
}

} // namespace
