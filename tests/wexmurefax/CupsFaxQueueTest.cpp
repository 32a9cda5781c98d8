#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/support/FaxTestDocument.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/QtPrinters.h"
#include "tests/wexmurefax/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString Queue = QStringLiteral("parlovo_FRITZ_Box");

constexpr int Cancelled = 7;
constexpr int Completed = 9;

// The fax queue in a real CUPS: our printer description, conversion filter and
// backend in a private cupsd, a simulated box with a fax answering station.
class CupsFaxQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Result<FakeBox *> added = network.addFixtureBox(QStringLiteral("faxstation"));
        ASSERT_TRUE(added.ok());
        box = *added;
        // Read by the backend, which runs as root, and reachable for cupsd's own user.
        ::chmod(QFile::encodeName(root.path()).constData(), 0755);
        ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/var/lib/parlovo Suite")));

        PrivateCupsd::Settings settings;
        settings.backends = {{QStringLiteral("wexmurefax"), QStringLiteral(WEXMUREFAX_PROGRAM), 0700}};
        settings.filters = {{QStringLiteral("parlovo-faxfilter"), QStringLiteral(FAX_FILTER), 0755}};
        settings.environment = {{"PARLOVO_ROOT", QFile::encodeName(root.path())}};
        for (const QString &entry : network.clientEnvironment())
            settings.environment.append({entry.section(QLatin1Char('='), 0, 0).toUtf8(), entry.section(QLatin1Char('='), 1).toUtf8()});
        cups = std::make_unique<PrivateCupsd>(settings);
        const VoidResult started = cups->start();
        ASSERT_TRUE(started.ok()) << qPrintable(started.error().localizedDescription());

        // As the application creates the queue.
        const PrivateCupsd::Command added_ = cups->run(QStringLiteral("/usr/sbin/lpadmin"),
            {QStringLiteral("-p"), Queue, QStringLiteral("-v"), QStringLiteral("wexmurefax://") + box->address().toString(),
             QStringLiteral("-P"), QStringLiteral(PRINTER_DESCRIPTION), QStringLiteral("-E"),
             QStringLiteral("-o"), QStringLiteral("printer-error-policy=retry-job")});
        ASSERT_EQ(added_.exitCode, 0) << added_.output.toStdString();
    }

    CapiPeerService &peer() { return *box->service<CapiPeerService>(); }

    QString document(int pages)
    {
        const QString path = files.filePath(QStringLiteral("document-%1.pdf").arg(pages));
        EXPECT_TRUE(TestDocuments::writePdf(path, pages));
        return path;
    }

    int print(const QStringList &arguments)
    {
        QByteArray failure;
        const std::optional<int> id = cups->print(Queue, arguments, &failure);
        EXPECT_TRUE(id) << failure.toStdString();
        return id.value_or(0);
    }

    PrivateCupsd::Job waitFor(int id, const std::function<bool(const PrivateCupsd::Job &)> &done)
    {
        const std::optional<PrivateCupsd::Job> job = cups->waitForJob(id, done, std::chrono::seconds(90));
        EXPECT_TRUE(job && done(*job)) << (job ? job->state : -1) << "\n" << cups->errorLog().toStdString();
        return job.value_or(PrivateCupsd::Job{});
    }

    // The calls the box has ended, once it has ended `count` of them.
    QList<CapiCallRecord> endedCalls(int count)
    {
        EXPECT_TRUE(peer().waitUntil([count](const CapiPeer &p) {
            const QList<CapiCallRecord> calls = p.calls();
            return calls.size() >= count
                && std::all_of(calls.begin(), calls.end(), [](const CapiCallRecord &c) { return c.state == QLatin1String("ended"); });
        }, 60000));
        return peer().calls();
    }

    int pagesReceived(const CapiCallRecord &call) { return int(FaxTestDocument::read(peer().receivedFaxFile(call.id)).size()); }

    QStringList archived() const
    {
        return QDir(root.path() + QStringLiteral("/var/lib/parlovo Suite/root")).entryList(QDir::Files);
    }

    FakeBoxNetwork network;
    FakeBox *box = nullptr;
    QTemporaryDir root;
    QTemporaryDir files;
    std::unique_ptr<PrivateCupsd> cups;
};

TEST_F(CupsFaxQueueTest, PdfAndTextJobsArriveAtTheBox)
{
    const int pdf = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), document(2)});
    EXPECT_EQ(waitFor(pdf, PrivateCupsd::isFinal).state, Completed);

    const QString text = files.filePath(QStringLiteral("note.txt"));
    QFile note(text);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("Dear Anna,\nthe offer follows by post.\n");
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
    const int id = print({QStringLiteral("-n"), QStringLiteral("2"), QStringLiteral("-o"), QStringLiteral("phone=0301234567"), document(1)});
    EXPECT_EQ(waitFor(id, PrivateCupsd::isFinal).state, Completed);

    const QList<CapiCallRecord> calls = endedCalls(2);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(pagesReceived(calls.at(0)), 1);
    EXPECT_EQ(pagesReceived(calls.at(1)), 1);
}

TEST_F(CupsFaxQueueTest, ARetriedJobResumesAfterThePagesTheBoxHas)
{
    FaxStationSettings dropping;
    dropping.ending = FaxStationSettings::DropAfterPages;
    peer().setFaxStation(dropping);

    const int id = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), document(3)});
    ASSERT_EQ(endedCalls(1).size(), 1);
    // CUPS holds the job for its retry; the box takes the rest this time.
    peer().setFaxStation(FaxStationSettings{});
    EXPECT_EQ(waitFor(id, PrivateCupsd::isFinal).state, Completed);

    const QList<CapiCallRecord> calls = endedCalls(2);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(pagesReceived(calls.at(0)), 1);
    EXPECT_EQ(pagesReceived(calls.at(1)), 2) << "pages 2 and 3 only";
}

TEST_F(CupsFaxQueueTest, ACancelledJobEndsItsCall)
{
    peer().setHoldingCalls(true);
    const int id = print({QStringLiteral("-o"), QStringLiteral("phone=0301234567"), document(1)});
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
    EXPECT_TRUE(peer().waitUntil([](const CapiPeer &p) { return p.applications().isEmpty(); }, 30000))
        << "the backend released its CAPI application";
    EXPECT_TRUE(cups->errorLog().contains(QStringLiteral("wexmurefax: job is cancelled")));
}

TEST_F(CupsFaxQueueTest, JobsThatCannotBeSentAreCancelledAtOnce)
{
    const int unnumbered = print({document(1)});
    const PrivateCupsd::Job noNumber = waitFor(unnumbered, PrivateCupsd::isFinal);
    EXPECT_EQ(noNumber.state, Cancelled);
    EXPECT_EQ(noNumber.printerStateMessage, QStringLiteral("No fax number provided"));

    const QString garbage = files.filePath(QStringLiteral("garbage.pdf"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, '\x17'));
    file.close();
    const int broken = print({QStringLiteral("-o"), QStringLiteral("document-format=application/pdf"), QStringLiteral("-o"),
                              QStringLiteral("phone=0301234567"), garbage});
    // The conversion finds no page: the job ends at once, with one line saying why and one archived copy.
    const PrivateCupsd::Job ended = waitFor(broken, PrivateCupsd::isFinal);
    EXPECT_EQ(ended.state, Cancelled);
    EXPECT_EQ(ended.printerStateMessage, QStringLiteral("The document cannot be faxed: it could not be converted into fax pages"));
    EXPECT_EQ(cups->jobLog(broken, 'E'), QStringList{ended.printerStateMessage});
    EXPECT_FALSE(cups->errorLog().contains(QStringLiteral("[Job %1] Job held").arg(broken))) << "not retried";
    EXPECT_EQ(archived().filter(QStringLiteral("_%1_").arg(broken)).size(), 1);
    EXPECT_TRUE(peer().calls().isEmpty()) << "nothing is dialled for either";
}

} // namespace
