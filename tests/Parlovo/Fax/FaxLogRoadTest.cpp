// A fax the backend sent, as the fax log window shows it: the built backend
// sends a job to the simulated box's fax station, the intake copies its lines
// of the log and turns its archived copy into the sent fax, the fax list reads
// it, and the window shows the job and opens its fax.
#include "tests/Parlovo/FaxSync/FaxSyncTestSupport.h"

#include "Parlovo/Fax/FaxLogController.h"
#include "Parlovo/Fax/FaxLogJobs.h"
#include "Parlovo/Fax/FaxLogModel.h"
#include "Parlovo/Fax/FaxLogOutlineView.h"
#include "Parlovo/Fax/FaxLogWindow.h"
#include "Parlovo/Fax/QVXFaxLogIntake.h"
#include "Platform/Paths.h"
#include "tests/support/FaxTestDocument.h"
#include "tests/support/WidgetTesting.h"
#include "tests/wexmurefax/BackendRun.h"
#include "wexmurefax/FaxLog.h"

#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class FaxLogRoadTest : public FaxSyncTest
{
protected:
    void TearDown() override
    {
        DesktopServices::install(nullptr);
        FaxSyncTest::TearDown();
    }

    // The backend as CUPS runs it for job 42 of `account`, sending two pages to `number`.
    BackendRun send(const QString &account, const QString &number)
    {
        // The converters' account passes through the work folder.
        QTemporaryDir work;
        ::chmod(QFile::encodeName(work.path()).constData(), 0755);
        QTemporaryDir input;
        const QString document = input.filePath(QStringLiteral("job.tiff"));
        EXPECT_TRUE(FaxTestDocument::write(document, {FaxTestDocument::textPage(1), FaxTestDocument::textPage(2)}));
        QFile file(document);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : m_network.clientEnvironment())
            environment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        environment.insert(QStringLiteral("TMPDIR"), work.path());
        environment.insert(QStringLiteral("DEVICE_URI"), QStringLiteral("wexmurefax://") + m_box->address().toString());
        return BackendRun::start(QStringLiteral(WEXMUREFAX_PROGRAM),
                                 {QStringLiteral("42"), account, QStringLiteral("Angebot"), QStringLiteral("1"),
                                  QStringLiteral("phone=") + number
                                      + QStringLiteral(" job-uuid=urn:uuid:0f6d6a5c-0000-4000-8000-00000000002a")},
                                 file.readAll(), environment);
    }
};

TEST_F(FaxLogRoadTest, AJobTheBackendSentShowsItsMessagesAndOpensItsFax)
{
    makeSync(QStringLiteral("faxstation"));
    ASSERT_TRUE(Paths::ensureFolder(Paths::sharedFaxFolder(), 0755).ok());
    ASSERT_TRUE(Paths::ensureFolder(Paths::applicationSupportFolder(), 0700).ok());
    const QString account = QStringLiteral("root");
    const BackendRun run = send(account, QStringLiteral("0301234567"));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();

    // The intake: the user's log lines, then the archived copy once it has settled.
    const Result<int> copied = QVXFaxLogIntake::copyUserLines(FaxLog::logPath(), FaxLogJobs::userLogPath(), account);
    ASSERT_TRUE(copied.ok()) << qPrintable(copied.error().localizedDescription());
    EXPECT_GT(*copied, 0);
    ASSERT_EQ(takeInSentCopies(account).size(), 1);
    ASSERT_EQ(faxes().size(), 1);
    const QString sentFax = sentFile(faxes().first().fileName());

    auto desktop = std::make_shared<RecordingDesktopServices>();
    DesktopServices::install(desktop);
    const std::unique_ptr<FaxLogController> window = FaxLogWindow::make(&context());
    QSignalSpy reloaded(window.get(), &FaxLogController::reloaded);
    window->openFaxLog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reloaded.isEmpty(); }, 10000));

    const FaxLogModel &model = window->model();
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex job = model.index(0, 0);
    EXPECT_EQ(job.data().toString(), QStringLiteral("Job 42"));
    EXPECT_EQ(job.siblingAtColumn(FaxLogModel::UserColumn).data().toString(), account);
    EXPECT_EQ(job.siblingAtColumn(FaxLogModel::FaxNumberColumn).data().toString(), QStringLiteral("0301234567"));
    EXPECT_EQ(job.siblingAtColumn(FaxLogModel::CodeColumn).data().toString(), QStringLiteral("0"));
    EXPECT_EQ(job.siblingAtColumn(FaxLogModel::MessageColumn).data().toString(), QStringLiteral("Transmitted successful"));
    QStringList messages;
    for (int row = 0; row < model.rowCount(job); ++row) {
        const QModelIndex message = model.index(row, 0, job);
        messages.append(message.siblingAtColumn(FaxLogModel::TitleColumn).data().toString() + QLatin1Char('|')
                        + message.siblingAtColumn(FaxLogModel::MessageColumn).data().toString());
    }
    EXPECT_TRUE(messages.contains(QStringLiteral("Page 2|Transmitted successful"))) << messages.join(u'\n').toStdString();
    EXPECT_FALSE(messages.contains(QStringLiteral("Page 3|Transmission failed, will retry")))
        << "the page after the last one sent is left out";

    // Return on the job opens the sent fax the intake made of its copy.
    window->outlineView()->setCurrentIndex(job);
    QTest::keyClick(window->outlineView(), Qt::Key_Return);
    EXPECT_EQ(desktop->openedUrls, QList<QUrl>{QUrl::fromLocalFile(sentFax)});
    EXPECT_EQ(window->alert(), nullptr);
}

} // namespace
