// The intake wakes up by itself: a copy the backend puts into the user's
// folder becomes a PDF once it settled, and a line appended to the shared log
// reaches the user's copy, without anyone calling it.
#include "tests/Parlovo/Fax/FaxTestSupport.h"

#include "Parlovo/Fax/QVXSharedFaxIntake.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Paths.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TemporaryEnvironment.h"
#include "wexmurefax/FaxLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Drives the intake against temporary folders, with a manual clock and a callback that counts list
// refreshes. Each test plays the backend by writing into the shared folder, starts watching or
// calls the intake, then lets the event loop run until the result shows on disk. Time for settling
// passes only when a test advances the clock, while the ten second limits of the waits run in real
// time. The clock has to be installed before the intake is made.
const QString copyName = QStringLiteral("alice_17_2024.03.12_10.15.00_0301234567_Report.tiff");
const QString pdfName = QStringLiteral("alice_17_2024.03.12_10.15.00_0301234567_Report.pdf");

// Records the URLs handed to the desktop instead of opening them, so a test can compare them
// afterwards.
class OpenedFiles final : public DesktopServices
{
public:
    VoidResult openUrl(const QUrl &url) override
    {
        urls.append(url);
        return {};
    }
    void beep() override {}
    QList<QUrl> urls;
};

class SharedFaxIntakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The intake is built last, once the clock is in place and the shared folder exists. The
        // folder for alice is left out on purpose, since archive() creates it with the first fax.
        Clock::install(m_clock);
        ASSERT_TRUE(QDir().mkpath(Paths::sharedFaxFolder()));
        m_folders = {Paths::sharedFaxFolder(), m_environment.path() + QStringLiteral("/user"),
                     m_environment.path() + QStringLiteral("/user/Sent Faxes")};
        m_intake = std::make_unique<QVXSharedFaxIntake>(QStringLiteral("alice"), m_folders, [this] { ++m_refreshes; });
    }
    void TearDown() override
    {
        // The intake goes first, while the clock and the desktop it may use are still installed.
        m_intake.reset();
        DesktopServices::install(nullptr);
        Clock::install(nullptr);
    }

    // Keeps the event loop running while it waits, so the intake's own events are delivered. It
    // does not move the manual clock.
    bool waitForLooks() { return QTest::qWaitFor([this] { return !m_intake->isLooking(); }, 10000); }

    // As the backend does: written under a hidden name, then renamed into the user's folder.
    void archive(const QString &name)
    {
        const QString folder = Paths::sharedFaxFolder() + QStringLiteral("/alice");
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        ASSERT_TRUE(FaxTestDocument::write(folder + QStringLiteral("/.wexmurefax-x"), a4Pages(1, FaxTestDocument::Resolution::Fine)));
        // Both names lie in the same folder, so the copy shows up under its final name complete
        // and not half written.
        ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/.wexmurefax-x"), folder + QLatin1Char('/') + name));
    }

    void appendToSharedLog(const QByteArray &line)
    {
        QFile log(Paths::sharedFaxFolder() + QStringLiteral("/wexmurefax.log"));
        // Append mode creates the log when it does not exist yet. The bytes reach the disk at the
        // latest when the file object is destroyed on return.
        ASSERT_TRUE(log.open(QIODevice::Append));
        ASSERT_EQ(log.write(line), line.size());
    }

    TemporaryEnvironment m_environment;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    QVXFaxIntakeFolders m_folders;
    std::unique_ptr<QVXSharedFaxIntake> m_intake;
    int m_refreshes = 0;
};

TEST_F(SharedFaxIntakeTest, ACopyArrivingLaterIsConvertedOnceSettledAndTheListRefreshed)
{
    ASSERT_TRUE(m_intake->startWatching());
    m_intake->observerCallback(Paths::sharedFaxFolder());
    ASSERT_TRUE(waitForLooks());
    // A look at an empty shared folder converts nothing, so it must not refresh the list.
    EXPECT_EQ(m_refreshes, 0);

    // The user's folder appears with the first fax and is watched from then on.
    QSignalSpy looks(m_intake.get(), &QVXSharedFaxIntake::lookFinished);
    archive(copyName);
    // Three things must hold together: a look has finished, none is running, and the latest report
    // still lists the copy as waiting. An earlier report may date from before the copy arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !looks.isEmpty() && !m_intake->isLooking()
            && looks.last().at(0).value<QVXFaxIntakeReport>().waiting.contains(copyName);
    }, 10000));
    EXPECT_FALSE(QFileInfo::exists(m_folders.sentFaxes + QLatin1Char('/') + pdfName));

    // Nothing changes in the folder any more: the intake looks again by itself.
    m_clock->advance(QVXSharedFaxIntake::lookAgainDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(m_folders.sentFaxes + QLatin1Char('/') + pdfName); }, 10000));
    // The PDF can exist before the look that wrote it has ended. Waiting for the end makes the
    // checks on the removed copy and the refresh count reliable.
    ASSERT_TRUE(waitForLooks());
    EXPECT_FALSE(QFileInfo::exists(Paths::sharedFaxFolder() + QStringLiteral("/alice/") + copyName));
    EXPECT_EQ(m_refreshes, 1);
}

TEST_F(SharedFaxIntakeTest, LinesAppendedToTheSharedLogAreCopiedAsTheyCome)
{
    FaxLog backend(FaxJobContext{QStringLiteral("17"), QString(), QStringLiteral("alice"), QStringLiteral("Report")});
    const QByteArray dialing = backend.formatLine(QDateTime(QDate(2024, 3, 12), QTime(10, 15)),
                                                  QByteArrayLiteral("Document 'Report'\t5\tDialing"));
    const QByteArray connected = backend.formatLine(QDateTime(QDate(2024, 3, 12), QTime(10, 15, 4)),
                                                    QByteArrayLiteral("Connection\t101\tLine connection established"));
    // This line is in the log before watching starts, so the first look has to pick up what
    // already stands there.
    appendToSharedLog(dialing);
    ASSERT_TRUE(m_intake->startWatching());
    m_intake->observerCallback();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(m_intake->userLogPath()) == dialing; }, 10000));

    appendToSharedLog(connected);
    // The whole content is compared, so the first line copied a second time would fail as surely
    // as a missing one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(m_intake->userLogPath()) == dialing + connected; }, 10000))
        << readFile(m_intake->userLogPath()).toStdString();
}

TEST_F(SharedFaxIntakeTest, TheSharedLogOpensInItsApplication)
{
    auto opened = std::make_shared<OpenedFiles>();
    DesktopServices::install(opened);
    // No log has been written yet: the call must report an error and hand nothing to the desktop.
    EXPECT_FALSE(m_intake->openSharedFaxLog().ok());
    EXPECT_TRUE(opened->urls.isEmpty());

    appendToSharedLog(QByteArrayLiteral("a line\n"));
    ASSERT_TRUE(m_intake->openSharedFaxLog().ok());
    EXPECT_EQ(opened->urls, QList<QUrl>{QUrl::fromLocalFile(m_intake->sharedLogPath())});
}

} // namespace
