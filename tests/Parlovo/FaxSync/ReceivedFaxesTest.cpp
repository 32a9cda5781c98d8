// Received faxes against the simulated box: the fax folder found on the
// storage by firmware, the box's PDFs fetched once into "Faxes" as entries
// with their senders, faxes gone from the box marked, and deletions sent to it.
#include "tests/Parlovo/FaxSync/FaxSyncTestSupport.h"

#include "tests/fakebox/storage/StorageService.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

const QString drMuster = QStringLiteral("12.03.24_10.15_Telefax.Dr. Muster.pdf");
const QString musterGmbH = QStringLiteral("12.03.24_10.16_Telefax.Muster_GmbH.pdf");
const QString numbered = QStringLiteral("12.03.24_10.17_Telefax.0301234567.pdf");
const QString baeckerei = QStringLiteral("02.03.10_08.15_Telefax.Bäckerei Müller.pdf");
const QString otherShape = QStringLiteral("Faxbericht.pdf");
const QString faxFolder = QStringLiteral("B-Stick/FRITZ/faxbox");

class ReceivedFaxesTest : public FaxSyncTest
{
protected:
    // The model of a box on that firmware whose storage serves faxes, and the manager plugged in.
    void makeSyncFor(const QString &fixture, int firmware)
    {
        makeSync(fixture);
        m_storage = m_box->service<StorageService>();
        ASSERT_NE(m_storage, nullptr);
        m_model->setMajorVersion(firmware / 1000);
        m_model->setMinorVersion(firmware % 1000);
        if (!m_storage->password().isEmpty()) {
            m_model->setHasStoragePassword(true);
            ASSERT_TRUE(m_model->setStoragePassword(m_storage->password()).ok());
        }
        m_model->setStorageAccessEnabled(true);
        m_model->setStorageAnalyzed(true);
    }

    void dropSync()
    {
        m_sync.reset();
        m_manager.reset();
        m_model.reset();
        m_lookups.clear();
    }

    // Until what was set going is over: the task, the fetching when the fax
    // folder is known, and the page counts.
    bool settle(const QSignalSpy &fetched)
    {
        const bool settled = QTest::qWaitFor(
            [&] {
                return m_manager->waitForTasks(0) && (m_sync->faxURLPath().isEmpty() || !fetched.isEmpty())
                    && m_sync->pageCounter().waitForDone(0);
            },
            20000);
        // The counts the pool handed back are queued: they are set once they have run.
        QCoreApplication::processEvents();
        return settled;
    }
    bool refresh()
    {
        QSignalSpy fetched(m_sync.get(), &QVXFaxSynchronisation::receivedFaxesFetched);
        QCoreApplication::processEvents();
        m_manager->refreshFax();
        return settle(fetched);
    }

    QString receivedFile(const QString &name) const { return *m_manager->basePathForReceivedFaxes() + QLatin1Char('/') + name; }
    QString served(const QString &name) const { return m_storage->rootFolder() + QLatin1Char('/') + faxFolder + QLatin1Char('/') + name; }
    QStringList commands(const QString &verb) const { return m_storage->receivedCommands().filter(QRegularExpression(QLatin1Char('^') + verb)); }

    StorageService *m_storage = nullptr;
};

TEST_F(ReceivedFaxesTest, TheBoxsFaxesBecomeEntriesWithTheirSenders)
{
    makeSyncFor(QStringLiteral("faxes"), 7029);
    ASSERT_TRUE(refresh());

    // The first volume's fax folder holds no PDF: the search went on to the next.
    EXPECT_EQ(m_sync->faxURLPath(), QStringLiteral("B-Stick/fritz/faxbox"));
    EXPECT_EQ(faxList(), (QStringList{QStringLiteral("R ") + baeckerei, QStringLiteral("R ") + drMuster,
                                      QStringLiteral("R ") + musterGmbH, QStringLiteral("R ") + numbered}));
    ASSERT_TRUE(fax(drMuster) && fax(musterGmbH) && fax(numbered) && fax(baeckerei));
    EXPECT_EQ(fax(drMuster)->name(), QStringLiteral("Dr. Muster"));
    EXPECT_EQ(fax(musterGmbH)->name(), QStringLiteral("Muster_GmbH"));
    EXPECT_EQ(fax(baeckerei)->name(), QStringLiteral("Bäckerei Müller"));
    EXPECT_EQ(fax(numbered)->remotePhoneNumber(), QStringLiteral("0301234567"));
    EXPECT_EQ(m_lookups, QStringList{QStringLiteral("0301234567")});
    EXPECT_EQ(fax(drMuster)->date(), QDateTime(QDate(2024, 3, 12), QTime(10, 15), Qt::LocalTime));
    EXPECT_EQ(fax(numbered)->pageCount(), 3);
    EXPECT_EQ(fax(drMuster)->pageCount(), 1);
    EXPECT_TRUE(fax(drMuster)->unread());
    for (const QString &name : {drMuster, musterGmbH, numbered, baeckerei})
        EXPECT_EQ(QFileInfo(receivedFile(name)).size(), QFileInfo(served(name)).size()) << name.toStdString();
    // A name of another shape is not fetched at all.
    EXPECT_FALSE(QFileInfo::exists(receivedFile(otherShape)));
    EXPECT_TRUE(commands(QStringLiteral("RETR ")).filter(otherShape).isEmpty());
}

TEST_F(ReceivedFaxesTest, AStoredFaxIsFetchedAgainOnlyWhenItsSizeDiffers)
{
    makeSyncFor(QStringLiteral("faxes"), 7029);
    ASSERT_TRUE(refresh());
    const qsizetype fetched = commands(QStringLiteral("RETR ")).size();
    ASSERT_EQ(fetched, 4);
    const qint64 entryRow = fax(numbered)->handle().rowId;
    fax(numbered)->setName(QStringLiteral("Looked up meanwhile"));

    ASSERT_TRUE(refresh());
    EXPECT_EQ(commands(QStringLiteral("RETR ")).size(), fetched);

    // A local file of another size: fetched again, and only its page count refreshed.
    ASSERT_TRUE(writePdf(receivedFile(numbered), 1));
    ASSERT_TRUE(refresh());
    EXPECT_EQ(commands(QStringLiteral("RETR ")).size(), fetched + 1);
    EXPECT_EQ(commands(QStringLiteral("RETR ")).last(), QStringLiteral("RETR ") + numbered);
    EXPECT_EQ(faxes().size(), 4);
    EXPECT_EQ(fax(numbered)->handle().rowId, entryRow);
    EXPECT_EQ(fax(numbered)->name(), QStringLiteral("Looked up meanwhile"));
    EXPECT_EQ(fax(numbered)->pageCount(), 3);
}

TEST_F(ReceivedFaxesTest, AFaxGoneFromTheBoxStaysMarked)
{
    makeSyncFor(QStringLiteral("faxes"), 7029);
    ASSERT_TRUE(refresh());
    const QString moved = m_storage->rootFolder() + QStringLiteral("/elsewhere.pdf");
    ASSERT_TRUE(QFile::rename(served(drMuster), moved));
    ASSERT_TRUE(refresh());
    ASSERT_TRUE(fax(drMuster));
    EXPECT_TRUE(fax(drMuster)->notInBox());
    EXPECT_FALSE(fax(musterGmbH)->notInBox());

    // Back on the box (the stick put in again), it is in the box again.
    ASSERT_TRUE(QFile::rename(moved, served(drMuster)));
    ASSERT_TRUE(refresh());
    EXPECT_FALSE(fax(drMuster)->notInBox());
    EXPECT_EQ(faxes().size(), 4);
}

TEST_F(ReceivedFaxesTest, DeletingAReceivedFaxDeletesItOnTheBoxAndRefreshes)
{
    makeSyncFor(QStringLiteral("faxes"), 7029);
    ASSERT_TRUE(refresh());
    const qsizetype listings = commands(QStringLiteral("LIST")).size();

    // One the box no longer has is only deleted here.
    ASSERT_TRUE(QFile::remove(served(drMuster)));
    ASSERT_TRUE(refresh());
    ASSERT_TRUE(fax(drMuster)->notInBox());
    QSignalSpy fetched(m_sync.get(), &QVXFaxSynchronisation::receivedFaxesFetched);
    m_sync->deleteFax({fax(musterGmbH)->handle(), fax(drMuster)->handle()});
    ASSERT_TRUE(settle(fetched));
    const QStringList all = m_storage->receivedCommands();
    const qsizetype deleted = all.indexOf(QRegularExpression(QStringLiteral("^DELE .*") + QRegularExpression::escape(musterGmbH)));
    ASSERT_GE(deleted, 0) << all.join(u'\n').toStdString();
    // The fax list was listed again after the deletion.
    EXPECT_GT(all.lastIndexOf(QRegularExpression(QStringLiteral("^LIST"))), deleted);
    EXPECT_GT(commands(QStringLiteral("LIST")).size(), listings);
    EXPECT_FALSE(QFileInfo::exists(served(musterGmbH)));
    EXPECT_FALSE(QFileInfo::exists(receivedFile(musterGmbH)));
    EXPECT_FALSE(fax(musterGmbH));
    EXPECT_FALSE(fax(drMuster));
    EXPECT_FALSE(QFileInfo::exists(receivedFile(drMuster)));
    EXPECT_EQ(commands(QStringLiteral("DELE ")).size(), 1);
    EXPECT_EQ(faxes().size(), 2);
}

// "fritz/faxbox" from firmware 4059 on, "telefax" below and at 4059 when the first lists nothing.
TEST_F(ReceivedFaxesTest, TheFaxFolderFollowsTheFirmware)
{
    const struct
    {
        const char *fixture;
        int firmware;
        const char *folder;
    } cases[] = {
        // A FAT stick: "fritz/faxbox" reaches "FRITZ/faxbox".
        {"faxes", 4058, ""},
        {"faxes", 4059, "B-Stick/fritz/faxbox"},
        {"faxes", 4060, "B-Stick/fritz/faxbox"},
        // A stick that tells case apart: "fritz/faxbox" lists nothing there.
        {"faxes-telefax", 4058, "Stick/telefax"},
        {"faxes-telefax", 4059, "Stick/telefax"},
        {"faxes-telefax", 4060, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(QLatin1String(c.fixture)).arg(c.firmware).toStdString());
        dropSync();
        makeSyncFor(QString::fromLatin1(c.fixture), c.firmware);
        ASSERT_TRUE(refresh());
        EXPECT_EQ(m_sync->faxURLPath(), QString::fromLatin1(c.folder));
        EXPECT_EQ(faxes().isEmpty(), QByteArray(c.folder).isEmpty());
    }
}

} // namespace
