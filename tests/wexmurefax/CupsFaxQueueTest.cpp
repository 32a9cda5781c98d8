/*
 * Prints real jobs through a private cupsd and follows them to a simulated box that answers as a
 * fax station. SetUp starts the box, then cupsd, then creates a queue whose device address is that
 * box, so each test begins with no jobs and no calls. A test submits a job, waits for the CUPS
 * state it expects, and then compares several independent traces: the box's call records and
 * received pages, the printer's state message, the archived copies and the shared log. CUPS and
 * the box reach their end separately, so each side is waited for on its own.
 */
#include "Platform/Accounts.h"
#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/support/FaxTestDocument.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/QtPrinters.h"
#include "tests/wexmurefax/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

const QString Queue = QStringLiteral("parlovo_FRITZ_Box");

// Job states as IPP numbers them; a job held for its retry is state 4, which some waits below test
// for directly.
constexpr int Cancelled = 7;
constexpr int Completed = 9;

// The fax queue in a real CUPS: our printer description, conversion filter and
// backend in a private cupsd, a simulated box with a fax answering station.
class CupsFaxQueueTest : public ::testing::Test
{
protected:
    // The order matters: the queue needs the box's address and a running cupsd, and cupsd needs
    // the root folder and the network's environment in its settings. A failed ASSERT here keeps
    // the test body from running.
    void SetUp() override
    {
        const Result<FakeBox *> added = network.addFixtureBox(QStringLiteral("faxstation"));
        ASSERT_TRUE(added.ok());
        box = *added;
        // Read by the backend, which runs as root, and reachable for cupsd's own user.
        ::chmod(QFile::encodeName(root.path()).constData(), 0755);
        // The log and the users' archive folders are looked for under this folder by logLinesOf
        // and archived.
        ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/var/lib/parlovo Suite")));

        PrivateCupsd::Settings settings;
        // CUPS runs a backend as root only if others may not read and execute its file, hence
        // 0700; the filter needs no such rights and gets 0755.
        settings.backends = {{QStringLiteral("wexmurefax"), QStringLiteral(WEXMUREFAX_PROGRAM), 0700}};
        settings.filters = {{QStringLiteral("parlovo-faxfilter"), QStringLiteral(FAX_FILTER), 0755}};
        settings.environment = {{"PARLOVO_ROOT", QFile::encodeName(root.path())}};
        // Entries have the form NAME=value and are split at the first equals sign only: "A=b=c"
        // becomes the name "A" and the value "b=c".
        for (const QString &entry : network.clientEnvironment())
            settings.environment.append({entry.section(QLatin1Char('='), 0, 0).toUtf8(), entry.section(QLatin1Char('='), 1).toUtf8()});
        cups = std::make_unique<PrivateCupsd>(settings);
        const VoidResult started = cups->start();
        ASSERT_TRUE(started.ok()) << qPrintable(started.error().localizedDescription());

        // As the application creates the queue, with the policy that authenticates job submission.
        addQueue(Queue, {QStringLiteral("-o"), QStringLiteral("printer-op-policy=") + PrivateCupsd::FaxPolicy});
        // Other accounts read what they print from here.
        ::chmod(QFile::encodeName(files.path()).constData(), 0755);
    }

    // Creates a queue that dials the fixture's box. Extra options go last on the command line;
    // without them the queue has no policy of its own, which the test of client-given names relies
    // on.
    void addQueue(const QString &name, const QStringList &options = {})
    {
        // After -p, the -E option enables the queue and lets it accept jobs. The retry-job policy
        // makes CUPS hold a failed job and try it again, where other policies would stop the queue
        // or drop the job; the resume and busy tests depend on it.
        const PrivateCupsd::Command added = cups->run(QStringLiteral("/usr/sbin/lpadmin"),
            QStringList{QStringLiteral("-p"), name, QStringLiteral("-v"), QStringLiteral("wexmurefax://") + box->address().toString(),
                        QStringLiteral("-P"), QStringLiteral(PRINTER_DESCRIPTION), QStringLiteral("-E"),
                        QStringLiteral("-o"), QStringLiteral("printer-error-policy=retry-job")} + options);
        ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
    }

    // Two accounts of the system print as two users of a shared computer would.
    static std::optional<PrivateCupsd::Account> account(const char *name)
    {
        // No value comes back if the account does not exist or this process may not switch to it;
        // the callers then skip their test.
        const std::optional<Accounts::Account> entry = Accounts::named(QLatin1String(name));
        if (!entry || !Accounts::canBecome(*entry))
            return std::nullopt;
        return PrivateCupsd::Account{entry->uid, entry->gid};
    }

    QString tiff(const QString &name, int pages)
    {
        QList<FaxTestDocument::Page> content;
        // Seeds run from 1 to the page count, so three pages use the seeds 1, 2 and 3.
        for (int seed = 1; seed <= pages; ++seed)
            content.append(FaxTestDocument::textPage(seed));
        const QString path = files.filePath(name);
        EXPECT_TRUE(FaxTestDocument::write(path, content));
        ::chmod(QFile::encodeName(path).constData(), 0644);
        return path;
    }

    // The job's lines in the order they were logged. A log that cannot be opened gives an empty
    // list, so callers can poll before the first line is written.
    QList<QByteArray> logLinesOf(int id) const
    {
        QFile log(root.path() + QStringLiteral("/var/lib/parlovo Suite/wexmurefax.log"));
        QList<QByteArray> lines;
        if (!log.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : log.readAll().split('\n')) {
            // The second tab-separated field is compared whole, so job 1 does not pick up the
            // lines of job 12. For a line with too few fields, value() returns an empty array,
            // which matches no job.
            if (line.split('\t').value(1) == "Job " + QByteArray::number(id))
                lines.append(line);
        }
        return lines;
    }

    CapiPeerService &peer() { return *box->service<CapiPeerService>(); }

    QString document(int pages)
    {
        // The page count is the file name, so a second call with the same count writes the same
        // path again.
        const QString path = files.filePath(QStringLiteral("document-%1.pdf").arg(pages));
        EXPECT_TRUE(TestDocuments::writePdf(path, pages));
        ::chmod(QFile::encodeName(path).constData(), 0644);
        return path;
    }

    // Submits to the fixture's main queue, as the given account if there is one. A refused job is
    // recorded as a failure and returns 0, which is no valid CUPS job id; tests that expect a
    // refusal, or use another queue, call cups->print directly.
    int print(const QStringList &arguments, const std::optional<PrivateCupsd::Account> &as = std::nullopt)
    {
        QByteArray failure;
        const std::optional<int> id = cups->print(Queue, arguments, &failure, as);
        EXPECT_TRUE(id) << failure.toStdString();
        return id.value_or(0);
    }

    // Picks calls by the number dialled, for tests where the order of the calls alone does not
    // tell the jobs apart.
    QList<CapiCallRecord> callsTo(const QByteArray &number)
    {
        QList<CapiCallRecord> found;
        for (const CapiCallRecord &call : peer().calls()) {
            if (call.calledNumber == number)
                found.append(call);
        }
        return found;
    }

    PrivateCupsd::Job waitFor(int id, const std::function<bool(const PrivateCupsd::Job &)> &done)
    {
        // The condition is tested again on the job that comes back, so a wait that runs out fails
        // here together with cupsd's error log. Without a job the state prints as -1 and the
        // caller gets an empty Job, whose fields its own checks then compare.
        const std::optional<PrivateCupsd::Job> job = cups->waitForJob(id, done, std::chrono::seconds(90));
        EXPECT_TRUE(job && done(*job)) << (job ? job->state : -1) << "\n" << cups->errorLog().toStdString();
        return job.value_or(PrivateCupsd::Job{});
    }

    // The calls the box has ended, once it has ended `count` of them.
    QList<CapiCallRecord> endedCalls(int count)
    {
        // At least `count` calls must exist and every one of them must have ended, so a call still
        // running keeps the wait going for up to 60 s. More calls than asked for also satisfy it,
        // which is why callers check the exact size afterwards.
        EXPECT_TRUE(peer().waitUntil([count](const CapiPeer &p) {
            const QList<CapiCallRecord> calls = p.calls();
            return calls.size() >= count
                && std::all_of(calls.begin(), calls.end(), [](const CapiCallRecord &c) { return c.state == QLatin1String("ended"); });
        }, 60000));
        return peer().calls();
    }

    // Counts the pages in the fax file the box stored for this call, so it measures what arrived
    // and not what was sent.
    int pagesReceived(const CapiCallRecord &call) { return int(FaxTestDocument::read(peer().receivedFaxFile(call.id)).size()); }

    // The default user suits jobs printed without an account by a test run as root. A folder that
    // does not exist lists as empty.
    QStringList archived(const QString &user = QStringLiteral("root")) const
    {
        return QDir(root.path() + QStringLiteral("/var/lib/parlovo Suite/") + user).entryList(QDir::Files);
    }

    FakeBoxNetwork network;
    // Points to the box added in SetUp; the fixture never deletes it.
    FakeBox *box = nullptr;
    QTemporaryDir root;
    QTemporaryDir files;
    // Declared last and so destroyed first, while the folders and the network that its jobs use
    // still exist.
    std::unique_ptr<PrivateCupsd> cups;
};

TEST_F(CupsFaxQueueTest, PdfAndTextJobsArriveAtTheBox)
{
    const int pdf = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), document(2)});
    // Waiting for this job before printing the next fixes the order of the calls, so the first
    // call below is the PDF's and the second the text's.
    EXPECT_EQ(waitFor(pdf, PrivateCupsd::isFinal).state, Completed);

    const QString text = files.filePath(QStringLiteral("note.txt"));
    QFile note(text);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("Dear Anna,\nthe offer follows by post.\n");
    // The text must be on disk before it is printed.
    note.close();
    const int plain = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), QStringLiteral("-o"),
                             QStringLiteral("Resolution=204x98dpi"), text});
    EXPECT_EQ(waitFor(plain, PrivateCupsd::isFinal).state, Completed);

    const QList<CapiCallRecord> calls = endedCalls(2);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.at(0).calledNumber, "0301234567");
    EXPECT_EQ(pagesReceived(calls.at(0)), 2);
    EXPECT_EQ(pagesReceived(calls.at(1)), 1);
    EXPECT_EQ(archived().size(), 2) << "each job leaves its copy for the user's application";
}

TEST_F(CupsFaxQueueTest, TwoCopiesAreTwoCalls)
{
    // One job with two copies: a single id to wait for, but two calls of one page each.
    const int id = print({QStringLiteral("-n"), QStringLiteral("2"), QStringLiteral("-o"), QStringLiteral("phone=0301234567"), document(1)});
    EXPECT_EQ(waitFor(id, PrivateCupsd::isFinal).state, Completed);

    const QList<CapiCallRecord> calls = endedCalls(2);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(pagesReceived(calls.at(0)), 1);
    EXPECT_EQ(pagesReceived(calls.at(1)), 1);
}

TEST_F(CupsFaxQueueTest, ARetriedJobResumesAfterThePagesTheBoxHas)
{
    // The number of pages before the drop stays at its default, which lets one page through, as
    // the first call's count below shows.
    FaxStationSettings dropping;
    dropping.ending = FaxStationSettings::DropAfterPages;
    peer().setFaxStation(dropping);

    const int id = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), document(3)});
    // The first call must be over before the station's settings change, or it could take all three
    // pages and leave nothing to resume.
    ASSERT_EQ(endedCalls(1).size(), 1);
    // CUPS holds the job for its retry; the box takes the rest this time.
    peer().setFaxStation(FaxStationSettings{});
    EXPECT_EQ(waitFor(id, PrivateCupsd::isFinal).state, Completed);

    const QList<CapiCallRecord> calls = endedCalls(2);
    ASSERT_EQ(calls.size(), 2);
    // One page in the first call and two in the second make up the three; a retry from the start
    // would bring three in the second.
    EXPECT_EQ(pagesReceived(calls.at(0)), 1);
    EXPECT_EQ(pagesReceived(calls.at(1)), 2) << "pages 2 and 3 only";
}

TEST_F(CupsFaxQueueTest, ACancelledJobEndsItsCall)
{
    // Set before printing, so the call stays open and the cancel reaches the job while its backend
    // is still dialling.
    peer().setHoldingCalls(true);
    const int id = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), document(1)});
    // Waits until the box has received the connect request, which proves that the cancel below
    // hits a call already under way.
    ASSERT_TRUE(peer().waitUntil([](const CapiPeer &p) {
        const QList<CapiWireMessage> messages = p.receivedMessages();
        return std::any_of(messages.begin(), messages.end(), [](const CapiWireMessage &m) {
            return m.command == CapiWire::Connect && m.subcommand == CapiWire::Req;
        });
    }, 60000)) << cups->errorLog().toStdString();

    const PrivateCupsd::Command cancelled = cups->run(QStringLiteral("/usr/bin/cancel"), {QString::number(id)});
    EXPECT_EQ(cancelled.exitCode, 0) << cancelled.output.toStdString();
    EXPECT_EQ(waitFor(id, PrivateCupsd::isFinal).state, Cancelled);
    peer().setHoldingCalls(false);
    // The job's state in CUPS does not show whether the backend has let go of the box, so the
    // release is waited for on the box's side, for up to 30 s.
    EXPECT_TRUE(peer().waitUntil([](const CapiPeer &p) { return p.applications().isEmpty(); }, 30000))
        << "the backend released its CAPI application";
    EXPECT_TRUE(cups->errorLog().contains(QStringLiteral("wexmurefax: job is cancelled")));
}

TEST_F(CupsFaxQueueTest, JobsThatCannotBeSentAreCancelledAtOnce)
{
    // No phone option at all; the number is missing, not empty.
    const int unnumbered = print({document(1)});
    const PrivateCupsd::Job noNumber = waitFor(unnumbered, PrivateCupsd::isFinal);
    EXPECT_EQ(noNumber.state, Cancelled);
    EXPECT_EQ(noNumber.printerStateMessage, QStringLiteral("No fax number provided"));

    const QString garbage = files.filePath(QStringLiteral("garbage.pdf"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 5000 equal bytes without a PDF header.
    file.write(QByteArray(5000, '\x17'));
    file.close();
    // The format is stated outright because CUPS would otherwise guess it from the content, and
    // these bytes do not look like a PDF.
    const int broken = print({QStringLiteral("-o"), QStringLiteral("document-format=application/pdf"), QStringLiteral("-o"),
                              QStringLiteral("phone=0301234567"), garbage});
    // The conversion finds no page: the job ends at once, with one line saying why and one archived copy.
    const PrivateCupsd::Job ended = waitFor(broken, PrivateCupsd::isFinal);
    EXPECT_EQ(ended.state, Cancelled);
    EXPECT_EQ(ended.printerStateMessage, QStringLiteral("The document cannot be faxed: it could not be converted into fax pages"));
    // Compares the whole list, so a second ERROR line for the same job would fail as well.
    EXPECT_EQ(cups->jobLog(broken, 'E'), QStringList{ended.printerStateMessage});
    EXPECT_FALSE(cups->errorLog().contains(QStringLiteral("[Job %1] Job held").arg(broken))) << "not retried";
    // The job id stands between underscores in the archived name, so job 1 does not also match job
    // 12.
    EXPECT_EQ(archived().filter(QStringLiteral("_%1_").arg(broken)).size(), 1);
    // Both jobs are final by now, so no call of theirs can still be on its way.
    EXPECT_TRUE(peer().calls().isEmpty()) << "nothing is dialled for either";
}

TEST_F(CupsFaxQueueTest, EveryPageOfATiffArrivesAtTheBox)
{
    // A fax TIFF as the readme describes it, and a grey one of another size.
    const QString fax = tiff(QStringLiteral("fax.tiff"), 3);
    const QString grey = files.filePath(QStringLiteral("grey.tiff"));
    QProcess gs;
    // Ghostscript puts all three pages into one TIFF because the output name has no page-number
    // pattern; 100 dpi in grey makes it differ from a fax page in both size and depth.
    gs.start(QStringLiteral("/usr/bin/gs"), {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
                                             QStringLiteral("-sDEVICE=tiffgray"), QStringLiteral("-r100"),
                                             QStringLiteral("-sOutputFile=") + grey, document(3)});
    ASSERT_TRUE(gs.waitForFinished(30000));
    ::chmod(QFile::encodeName(grey).constData(), 0644);

    for (const QString &path : {fax, grey}) {
        // Each job is finished before the next is printed, so the first call belongs to the fax
        // TIFF.
        const int id = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), path});
        EXPECT_EQ(waitFor(id, PrivateCupsd::isFinal).state, Completed);
    }
    const QList<CapiCallRecord> calls = endedCalls(2);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(pagesReceived(calls.at(0)), 3) << "the fax TIFF";
    EXPECT_EQ(pagesReceived(calls.at(1)), 3) << "the grey TIFF";
}

TEST_F(CupsFaxQueueTest, TheNumberTypedInAPrintDialogIsDialled)
{
    // GTK's dialogs send the printer description's custom text option so.
    const int typed = print({QStringLiteral("-o"), QStringLiteral("phone=Custom.0301234567"), document(1)});
    EXPECT_EQ(waitFor(typed, PrivateCupsd::isFinal).state, Completed);
    ASSERT_EQ(endedCalls(1).size(), 1);
    // The "Custom." prefix must be gone by the time the box is called: "Custom.0301234567" is
    // dialled as 0301234567.
    EXPECT_EQ(peer().calls().first().calledNumber, "0301234567");

    // The choice "None" has to count as no number, with the same message as a job without the
    // phone option.
    const int untyped = print({QStringLiteral("-o"), QStringLiteral("phone=None"), document(1)});
    const PrivateCupsd::Job nothing = waitFor(untyped, PrivateCupsd::isFinal);
    EXPECT_EQ(nothing.state, Cancelled);
    EXPECT_EQ(nothing.printerStateMessage, QStringLiteral("No fax number provided"));
}

TEST_F(CupsFaxQueueTest, TwoUsersFaxEachInTheirOwnNameOnly)
{
    const std::optional<PrivateCupsd::Account> nobody = account("nobody");
    const std::optional<PrivateCupsd::Account> daemon = account("daemon");
    if (!nobody || !daemon)
        GTEST_SKIP() << "printing as the accounts nobody and daemon needs root and both accounts";
    const QString letter = document(1);

    // Both jobs are submitted before either is waited for, so the two users' jobs are in the queue
    // together.
    const int first = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), letter}, nobody);
    const int second = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), letter}, daemon);
    // The name another user's job would carry is refused: the policy asks cupsd who is on the other end of the socket.
    QByteArray refused;
    // Run as nobody but naming daemon as the user; cups->print is called directly because here a
    // missing job id is the expected result.
    EXPECT_FALSE(cups->print(Queue, {QStringLiteral("-U"), QStringLiteral("daemon"), QStringLiteral("-o"),
                                     QStringLiteral("phone=0301234567"), letter}, &refused, nobody));
    EXPECT_TRUE(refused.contains("Unauthorized")) << refused.toStdString();

    // Each job is checked against its own user in four places: the name CUPS holds, the archive
    // folder, the owner of the archived file and the log.
    for (const auto &[id, user, uid] : {std::tuple{first, "nobody", nobody->uid}, std::tuple{second, "daemon", daemon->uid}}) {
        SCOPED_TRACE(user);
        const PrivateCupsd::Job job = waitFor(id, PrivateCupsd::isFinal);
        EXPECT_EQ(job.state, Completed);
        EXPECT_EQ(job.user, QLatin1String(user));
        const QString folder = root.path() + QStringLiteral("/var/lib/parlovo Suite/") + QLatin1String(user);
        // Exactly one file must be there before first() is used on the list below.
        ASSERT_EQ(archived(QLatin1String(user)).size(), 1);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder + QLatin1Char('/') + archived(QLatin1String(user)).first()).constData(), &info), 0);
        EXPECT_EQ(info.st_uid, uid) << "the copy belongs to the user who printed";
        const QList<QByteArray> lines = logLinesOf(id);
        ASSERT_FALSE(lines.isEmpty());
        // The third field is the user; each line of the job must carry it, not just the first.
        for (const QByteArray &line : lines)
            EXPECT_EQ(line.split('\t').value(2), QByteArray(user));
    }
    EXPECT_EQ(endedCalls(2).size(), 2) << "the refused job was never dialled";
}

TEST_F(CupsFaxQueueTest, WithoutThePolicyTheJobCarriesTheNameTheClientGives)
{
    const std::optional<PrivateCupsd::Account> nobody = account("nobody");
    if (!nobody)
        GTEST_SKIP() << "printing as the account nobody needs root and the account";
    const QString open = QStringLiteral("parlovo_open");
    // No options are passed, so this queue lacks the policy the main queue has.
    addQueue(open);
    QByteArray failure;
    // With "None" as the number the job ends without a call, and only the user's name is of
    // interest.
    const std::optional<int> id = cups->print(open, {QStringLiteral("-U"), QStringLiteral("daemon"), QStringLiteral("-o"),
                                                     QStringLiteral("phone=None"), document(1)}, &failure, nobody);
    ASSERT_TRUE(id) << failure.toStdString();
    EXPECT_EQ(waitFor(*id, PrivateCupsd::isFinal).user, QStringLiteral("daemon")) << "what the readme warns of";
}

TEST_F(CupsFaxQueueTest, AnotherJobWithTheSameUuidLeavesTheResumedFaxWhole)
{
    const std::optional<PrivateCupsd::Account> victim = account("nobody");
    const std::optional<PrivateCupsd::Account> attacker = account("daemon");
    if (!victim || !attacker)
        GTEST_SKIP() << "printing as the accounts nobody and daemon needs root and both accounts";
    FaxStationSettings dropping;
    dropping.ending = FaxStationSettings::DropAfterPages;
    // Two of the five pages get through before the drop, which leaves pages 3 to 5 for the retry.
    dropping.dropAfterPages = 2;
    peer().setFaxStation(dropping);

    const int fivePages = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), document(5)}, victim);
    ASSERT_EQ(endedCalls(1).size(), 1);
    // Held for its retry; kept held until the other job is through.
    const PrivateCupsd::Job held = waitFor(fivePages, [](const PrivateCupsd::Job &job) { return job.state == 4; });
    // An indefinite hold replaces the timed one, so CUPS cannot start the retry while the other
    // job is being sent.
    ASSERT_EQ(cups->run(QStringLiteral("/usr/bin/lp"), {QStringLiteral("-i"), QString::number(fivePages), QStringLiteral("-H"),
                                                        QStringLiteral("indefinite")}).exitCode, 0);
    ASSERT_FALSE(held.uuid.isEmpty()) << "every user may read a job's uuid";
    // The station now takes complete faxes, for the other job as well as for the resumed one.
    peer().setFaxStation(FaxStationSettings{});

    // Printed by the other account with the held job's uuid but its own document and number, so
    // the two jobs share nothing else that could identify them.
    const int copied = print({QStringLiteral("-o"), QStringLiteral("job-uuid=") + held.uuid, QStringLiteral("-o"),
                              QStringLiteral("phone=0307777"), document(1)}, attacker);
    EXPECT_EQ(waitFor(copied, PrivateCupsd::isFinal).state, Completed);
    // Only after the other job has completed may the first go on; anything that job changed in the
    // stored progress would show now.
    ASSERT_EQ(cups->run(QStringLiteral("/usr/bin/lp"), {QStringLiteral("-i"), QString::number(fivePages), QStringLiteral("-H"),
                                                        QStringLiteral("resume")}).exitCode, 0);
    EXPECT_EQ(waitFor(fivePages, PrivateCupsd::isFinal).state, Completed);

    // Called for its wait alone: two calls of the resumed fax and one of the other job.
    endedCalls(3);
    const QList<CapiCallRecord> other = callsTo("0307777");
    ASSERT_EQ(other.size(), 1) << "the other job made its own call";
    EXPECT_EQ(pagesReceived(other.first()), 1);
    const QList<CapiCallRecord> resumed = callsTo("0301234567");
    ASSERT_EQ(resumed.size(), 2);
    // The sum shows that no page is lost or sent twice: 2 from the dropped call and 3 from the
    // resumed one make 5.
    EXPECT_EQ(pagesReceived(resumed.at(0)) + pagesReceived(resumed.at(1)), 5) << "pages 1 and 2, then 3 to 5";
    EXPECT_EQ(pagesReceived(resumed.at(1)), 3);
}

TEST_F(CupsFaxQueueTest, ABusyLinesCauseStaysWhileTheJobWaitsForItsRetry)
{
    const int id = print({QStringLiteral("-o"), QStringLiteral("phone=0305550"), document(1)});
    // Waits for the held state, since a busy line does not end the job under the retry-job policy.
    const PrivateCupsd::Job held = waitFor(id, [](const PrivateCupsd::Job &job) { return job.state == 4; });
    EXPECT_EQ(held.printerStateMessage, QStringLiteral("Fax to 0305550 not sent: the line is busy"));
    EXPECT_EQ(cups->jobLog(id, 'E'), QStringList{held.printerStateMessage}) << "one ERROR line for the attempt";
    // The job would otherwise stay in the queue for another attempt.
    cups->run(QStringLiteral("/usr/bin/cancel"), {QString::number(id)});
}

TEST_F(CupsFaxQueueTest, ACancelAgainstABoxFallenSilentEndsTheJobSoonAsCancelled)
{
    FaxStationSettings silent;
    silent.ending = FaxStationSettings::SilentAfterPhaseB;
    peer().setFaxStation(silent);
    const int id = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), document(2)});
    // Cancelling before phase B would test an ordinary cancel; the event shows that the call has
    // reached the point after which the box stops answering.
    ASSERT_TRUE(peer().waitUntil([](const CapiPeer &p) {
        const QList<CapiCallRecord> calls = p.calls();
        return !calls.isEmpty() && calls.first().events.contains(QLatin1String("fax phase B"));
    }, 60000)) << cups->errorLog().toStdString();

    ASSERT_EQ(cups->run(QStringLiteral("/usr/bin/cancel"), {QString::number(id)}).exitCode, 0);
    // cupsd kills a cancelled job's backend after 30 s; a backend that ends by
    // itself first (after about 12 s) has logged the cancel.
    const std::optional<PrivateCupsd::Job> job = cups->waitForJob(id, PrivateCupsd::isFinal, std::chrono::seconds(28));
    ASSERT_TRUE(job && job->state == Cancelled);
    QElapsedTimer waited;
    waited.start();
    // The log can lag behind the job's state, so it is read again every 100 ms for at most 20 s.
    // With no lines yet the index is -1, for which value() returns an empty array instead of
    // failing.
    while (!logLinesOf(id).value(logLinesOf(id).size() - 1).endsWith("\t7\tJob cancelled") && waited.elapsed() < 20000)
        QThread::msleep(100);
    // Checked once more because the loop also ends when its time is up; the cancel must be the
    // very last line of the job, with code 7.
    EXPECT_TRUE(logLinesOf(id).value(logLinesOf(id).size() - 1).endsWith("\t7\tJob cancelled"))
        << logLinesOf(id).join('\n').toStdString();
    // Shows that the backend stopped waiting for the box of its own accord.
    EXPECT_TRUE(cups->errorLog().contains(QStringLiteral("[Job %1] The box did not end the call; giving it up").arg(id)));
}

} // namespace
