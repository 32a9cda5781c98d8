// The whole road of the fax queue: box detection finds a box that answers the
// remote-CAPI probe, the application makes the queue in a real cupsd with the
// real backend, and a document printed to it arrives at the box as a fax.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/Detection/QVXBoxDetection.h"
#include "Parlovo/Detection/QVXBoxDetectionDelegate.h"
#include "Parlovo/PrinterQueue/QVXFaxPrinterQueue.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/support/FaxTestDocument.h"
#include "tests/support/PrivateCupsd.h"
#include "tests/support/TemporaryEnvironment.h"
#include "tests/wexmurefax/TestDocuments.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The application's side of detection as the delegate has it: the queue made on the detection thread.
class QueueMakingDelegate final : public QVXBoxDetectionDelegate
{
public:
    std::shared_ptr<QVXFritzBox> fritzBox() const override { return box; }
    // Reads the numbering from box, so box must be set before detection starts. A monitor from an
    // earlier call is replaced, and the answer is true whatever state the new monitor reaches.
    bool installMonitorForHost(const QString &host) override
    {
        monitor = QVXFritzMonitor::fritzMonitorWithHost(host, box->telephoneNumbering());
        monitor->startMonitoring();
        return true;
    }
    void dropMonitor() override { monitor.reset(); }
    // -1 stands for having no monitor, as before the first install and after dropMonitor.
    int monitorStatus() const override { return monitor ? monitor->monitorStatus() : -1; }
    // Hands on only the problem text, null when all went well. The action is dropped, so the test
    // reads the queue back from cupsd to see that it was made.
    QString enablePrinterQueueForBox(const QVariantMap &answer) override
    {
        return queue.enablePrinterQueueForBox(answer).problem;
    }

    std::shared_ptr<QVXFritzBox> box;
    std::unique_ptr<QVXFritzMonitor> monitor;
    QVXFaxPrinterQueue queue;
};

TEST(FaxQueueByDetection, ADocumentPrintedToTheQueueDetectionMadeArrivesAtTheBox)
{
    TemporaryEnvironment environment;
    // Declared before the scheduler, the delegate and the detection, so the fake box outlives all
    // of them.
    FakeBoxNetwork network;
    const Result<FakeBox *> added = network.addFixtureBox(QStringLiteral("faxstation"));
    ASSERT_TRUE(added.ok());
    FakeBox *box = *added;
    network.applyToNetworkTargets();

    // The backend runs as root and reads the shared fax folder and the boxes' names from here.
    ::chmod(QFile::encodeName(environment.path()).constData(), 0755);
    ::chmod(QFile::encodeName(environment.root()).constData(), 0755);
    ASSERT_TRUE(QDir().mkpath(Paths::sharedFaxFolder()));
    ASSERT_TRUE(QDir().mkpath(Paths::printerDescriptionFolder()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PRINTER_DESCRIPTION_GZ), Paths::printerDescriptionFile()));
    const Result<QStringList> boxEnvironment = network.applicationEnvironment(environment.path());
    ASSERT_TRUE(boxEnvironment.ok());

    PrivateCupsd::Settings settings;
    // cupsd runs a backend as root only if group and others have no rights to it, hence 0700.
    // Filters run as an unprivileged user and need 0755.
    settings.backends = {{QStringLiteral("wexmurefax"), QStringLiteral(WEXMUREFAX_PROGRAM), 0700}};
    settings.filters = {{QStringLiteral("parlovo-faxfilter"), QStringLiteral(FAX_FILTER), 0755}};
    // Backend and filter are separate processes started by cupsd, so the root and the fake network
    // must reach them through the scheduler's settings.
    settings.environment = {{"PARLOVO_ROOT", QFile::encodeName(environment.root())}};
    // Splits at the first equals sign only: "A=b=c" gives the name "A" and the value "b=c".
    for (const QString &entry : *boxEnvironment)
        settings.environment.append({entry.section(QLatin1Char('='), 0, 0).toUtf8(), entry.section(QLatin1Char('='), 1).toUtf8()});
    PrivateCupsd cups(settings);
    const VoidResult started = cups.start();
    ASSERT_TRUE(started.ok()) << qPrintable(started.error().localizedDescription());
    environment.set("CUPS_SERVER", QFile::encodeName(cups.socketPath()));

    QueueMakingDelegate delegate;
    delegate.box = QVXFritzBox::create();
    delegate.box->invalidate();
    // Gives detection the fake box's address as the stored host name. It has to be set before
    // detectBox is called.
    UserDefaults::standard()->setValue(QVXFritzHostNameKey, box->address().toString());
    QVXBoxDetection detection(delegate);
    detection.detectBox();
    // Detection works on its own thread; waiting this way keeps the events of the test's thread
    // handled until it is idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return detection.isIdle(); }, 60000));
    EXPECT_TRUE(detection.capiSupportDetected());
    EXPECT_TRUE(detection.boxProblemString().isNull()) << qPrintable(detection.boxProblemString());
    detection.stop();

    // Asks the scheduler itself, so a queue that detection merely believes it made would fail
    // here.
    const std::optional<PrivateCupsd::Printer> printer = cups.printer(QVXFaxPrinterQueueName);
    ASSERT_TRUE(printer) << cups.errorLog().toStdString();
    EXPECT_TRUE(printer->deviceUri.startsWith(QVXFaxPrinterScheme)) << qPrintable(printer->deviceUri);

    // QTemporaryDir opens its folder to the owner only. Folder and document are made readable for
    // other users before printing.
    QTemporaryDir files;
    ::chmod(QFile::encodeName(files.path()).constData(), 0755);
    const QString document = files.filePath(QStringLiteral("letter.pdf"));
    ASSERT_TRUE(TestDocuments::writePdf(document, 1));
    ::chmod(QFile::encodeName(document).constData(), 0644);
    QByteArray failure;
    // The phone option carries the number to dial; the same digits must turn up as the called
    // number at the box.
    const std::optional<int> id = cups.print(QVXFaxPrinterQueueName, {QStringLiteral("-o"), QStringLiteral("phone=0301234567"), document}, &failure);
    ASSERT_TRUE(id) << failure.toStdString();
    const std::optional<PrivateCupsd::Job> job = cups.waitForJob(*id, PrivateCupsd::isFinal, std::chrono::seconds(90));
    ASSERT_TRUE(job);
    // 9 is the IPP job state for completed; aborted and canceled are final too, so waitForJob
    // alone does not prove success. The tail of the error log is shown if it differs.
    EXPECT_EQ(job->state, 9) << "completed\n" << cups.errorLog().right(4000).toStdString();

    CapiPeerService &peer = *box->service<CapiPeerService>();
    const QList<CapiCallRecord> calls = peer.calls();
    // Exactly one call: a job that dialled twice before completing would fail here.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().calledNumber, "0301234567");
    EXPECT_EQ(FaxTestDocument::read(peer.receivedFaxFile(calls.first().id)).size(), 1);
    // Ends the monitor while the fake box and the detection still exist.
    delegate.monitor.reset();
}

} // namespace
