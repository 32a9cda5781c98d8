// The storage client's results reach the list that asked, by tag; what
// belongs to every list (failures, the first-run rule) the manager does itself.
#include "tests/Parlovo/DataManager/DataManagerTestSupport.h"

#include "Parlovo/FTP/DeleteOperation.h"
#include "Parlovo/FTP/DownloadOperation.h"
#include "Parlovo/FTP/ListOperation.h"
#include "Parlovo/Store/ListEntry.h"
#include "Platform/Log.h"
#include "tests/fakebox/storage/StorageService.h"

#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

using List = QVXFritzDataManager::List;

// Paths relative to the storage root. The same string serves in FTP addresses and, behind
// rootFolder(), for finding the file on disk.
const QString faxFolder = QStringLiteral("Generic-FlashDisk-01/FRITZ/faxbox");
const QString tamFolder = QStringLiteral("Generic-FlashDisk-01/FRITZ/voicebox");
const QString fax = QStringLiteral("23.11.09_19.45_Telefax.0301234567.pdf");

// What one list's handler was told.
class RecordingHandler final : public QVXFtpTagHandler
{
public:
    // The tag is kept whole, as the operation carried it. The index is -1 for callbacks that are
    // given none, which are listings and deletions.
    struct Event
    {
        QString what;
        int tag;
        int index;
    };

    void directoryDidList(const ListOperation &operation, const QList<RemoteFile> &files) override
    {
        record(QStringLiteral("listed %1").arg(files.size()), operation.tag(), -1);
    }
    void directoryListDidFail(const ListOperation &operation, const QVXError &) override
    {
        record(QStringLiteral("listing failed"), operation.tag(), -1);
    }
    void downloadDidFinishFile(const DownloadOperation &operation, const QVariantMap &item, int index) override
    {
        // Data without a local file key means that the download went into memory. Its size is then
        // recorded, so a test can tell that the bytes arrived; a download to disk is recorded as
        // plain "file".
        const bool inMemory = item.contains(QVXDownloadOpDataKey) && !item.contains(QVXDownloadOpLocalFileKey);
        record(inMemory ? QStringLiteral("file %1 bytes").arg(item.value(QVXDownloadOpDataKey).toByteArray().size())
                        : QStringLiteral("file"),
               operation.tag(), index);
    }
    void downloadDidFinish(const DownloadOperation &operation, int index) override
    {
        record(QStringLiteral("job done"), operation.tag(), index);
    }
    void downloadDidFail(const DownloadOperation &operation, const QVXError &, int index) override
    {
        record(QStringLiteral("download failed"), operation.tag(), index);
    }
    void deleteDidFinish(const DeleteOperation &operation) override { record(QStringLiteral("deleted"), operation.tag(), -1); }
    void deleteDidFail(const DeleteOperation &operation, const QVXError &) override
    {
        record(QStringLiteral("delete failed"), operation.tag(), -1);
    }

    QList<Event> events;

private:
    void record(const QString &what, int tag, int index) { events.append({what, tag, index}); }
};

// Adds the storage service to the manager fixture. The helpers url, intoMemory and settle use
// m_manager, so a test calls makeManager before them.
class DataManagerFtpTest : public DataManagerTest
{
protected:
    void SetUp() override
    {
        DataManagerTest::SetUp();
        m_storage = m_box->service<StorageService>();
        ASSERT_NE(m_storage, nullptr);
    }

    // The manager builds the address, so the tests follow its own naming rules. A refused name
    // fails the test and gives an empty string.
    QString url(const QString &folder, const QString &item = QString()) const
    {
        const Result<QString> made = m_manager->URLStringForFilePath(folder, item);
        EXPECT_TRUE(made.ok());
        return made.ok() ? *made : QString();
    }

    // The empty byte array marks the target as memory: the item has the data key but no local file
    // key, the form that RecordingHandler reports with a byte count.
    QVariantMap intoMemory(const QString &folder, const QString &item) const
    {
        return {{QVXDownloadOpRemoteFileKey, url(folder, item)}, {QVXDownloadOpDataKey, QByteArray()}};
    }

    // Runs the client's queue dry and delivers its callbacks.
    void settle()
    {
        ASSERT_TRUE(m_manager->curlFtp().waitForQueue(20000));
        // An empty queue does not mean that the handlers have been told. The callbacks arrive
        // through the event loop, so it runs for a moment before a test looks at the events.
        QTest::qWait(20);
        QCoreApplication::processEvents();
    }

    StorageService *m_storage = nullptr;
    QTemporaryDir m_downloads;
};

// Gives each kind of tag its own recorder and queues the jobs together, so a result delivered to
// the wrong recorder shows up as a missing event in one list and a surplus one in another.
TEST_F(DataManagerFtpTest, ResultsGoToTheHandlerOfTheirTag)
{
    offerStorage(true);
    QVXFritzDataManager &manager = makeManager();
    // The refreshes started at creation must be over before the fax count is taken below, or they
    // would be mistaken for the one the deletion causes.
    ASSERT_TRUE(waitForTasks());
    QMap<int, std::shared_ptr<RecordingHandler>> handlers;
    for (int kind : {QVXFtpTagFaxListing, QVXFtpTagFaxDownload, QVXFtpTagFaxDelete, QVXFtpTagTamConfig,
                     QVXFtpTagTamMeta, QVXFtpTagTamRecording}) {
        handlers.insert(kind, std::make_shared<RecordingHandler>());
        manager.setFtpTagHandler(kind, handlers.value(kind));
    }
    CurlFTP &ftp = manager.curlFtp();
    const QString password = m_storage->password();
    const int faxRefreshes = m_counter.started(List::Fax);

    ftp.listDirectory(url(faxFolder), &manager, password, QVXFtpTagFaxListing);
    ftp.downloadFiles({QVariantMap{{QVXDownloadOpRemoteFileKey, url(faxFolder, fax)},
                                   {QVXDownloadOpLocalFileKey, m_downloads.filePath(fax)}}},
                      &manager, password, QVXFtpTagFaxDownload);
    ftp.downloadFiles({intoMemory(tamFolder, QStringLiteral("config"))}, &manager, password, QVXFtpTagTamConfig);
    // This tag carries the number 3 besides its kind, and the handler is expected to get 3 back as
    // the index.
    ftp.downloadFiles({intoMemory(tamFolder, QStringLiteral("meta0"))}, &manager, password, qvxFtpTagForTamMeta(3));
    ftp.downloadFiles({intoMemory(tamFolder + QStringLiteral("/rec"), QStringLiteral("rec.0.000"))}, &manager, password,
                      QVXFtpTagTamRecording);
    // Queued after the download of the same fax, which still needs the file to be there.
    ftp.deleteFiles({fax}, url(faxFolder), &manager, password, QVXFtpTagFaxDelete);
    // A tag nobody owns is ignored.
    ftp.listDirectory(url(tamFolder), &manager, password, 0x70);
    settle();

    struct Expected
    {
        int kind;
        QStringList events;
        int index;
    };
    // The sizes of config and meta0 are read from the storage folder, so the table follows those
    // files. Rows with index -1 expect events without an index.
    const QList<Expected> table{
        {QVXFtpTagFaxListing, {QStringLiteral("listed 2")}, -1},
        {QVXFtpTagFaxDownload, {QStringLiteral("file"), QStringLiteral("job done")}, 0},
        {QVXFtpTagTamConfig, {QStringLiteral("file %1 bytes").arg(QFile(m_storage->rootFolder() + QLatin1Char('/') + tamFolder + QStringLiteral("/config")).size()),
                              QStringLiteral("job done")}, 0},
        {QVXFtpTagTamMeta, {QStringLiteral("file %1 bytes").arg(QFile(m_storage->rootFolder() + QLatin1Char('/') + tamFolder + QStringLiteral("/meta0")).size()),
                            QStringLiteral("job done")}, 3},
        {QVXFtpTagTamRecording, {QStringLiteral("file 3900 bytes"), QStringLiteral("job done")}, 0},
        {QVXFtpTagFaxDelete, {QStringLiteral("deleted")}, -1},
    };
    for (const Expected &expected : table) {
        SCOPED_TRACE(expected.kind);
        QStringList seen;
        // value() returns a temporary pointer that is gone before the loop starts; the recorder
        // stays alive because the map still holds it.
        for (const RecordingHandler::Event &event : handlers.value(expected.kind)->events) {
            seen.append(event.what);
            // The mask drops the low four bits, so a tag that carries more than its kind, such as
            // the one from qvxFtpTagForTamMeta(3), still compares equal to its kind.
            EXPECT_EQ(event.tag & 0xF0, expected.kind);
            if (event.index >= 0) {
                EXPECT_EQ(event.index, expected.index);
            }
        }
        // Compares the whole list, so order counts and a stray event fails too: a download must
        // give its file first and "job done" after it.
        EXPECT_EQ(seen, expected.events);
    }
    // Looks at the storage folder itself, so the deletion is proven by its effect and not just by
    // the callback.
    EXPECT_FALSE(QFile::exists(m_storage->rootFolder() + QLatin1Char('/') + faxFolder + QLatin1Char('/') + fax));
    // The deletion asks for a fax refresh.
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Fax), faxRefreshes + 1);
}

TEST_F(DataManagerFtpTest, FailuresAreLoggedAndAMissingConfigurationReadsMetadataNext)
{
    offerStorage(true);
    QVXFritzDataManager &manager = makeManager();
    ASSERT_TRUE(waitForTasks());
    auto config = std::make_shared<RecordingHandler>();
    manager.setFtpTagHandler(QVXFtpTagTamConfig, config);
    const int messages = m_counter.started(List::Messages);
    // A precondition: the flag must be set now, or finding it cleared after the failure would
    // prove nothing.
    ASSERT_TRUE(manager.tamsChanged());
    Log::Capture log;

    const QString password = m_storage->password();
    // Three jobs that cannot succeed: two files and one volume that do not exist. Just the
    // configuration has a recorder set by this test.
    manager.curlFtp().downloadFiles({intoMemory(tamFolder, QStringLiteral("no-config"))}, &manager, password,
                                    QVXFtpTagTamConfig);
    manager.curlFtp().downloadFiles({intoMemory(faxFolder, QStringLiteral("gone.pdf"))}, &manager, password,
                                    QVXFtpTagFaxDownload);
    manager.curlFtp().listDirectory(url(QStringLiteral("no-such-volume")), &manager, password, QVXFtpTagFaxListing);
    settle();

    ASSERT_FALSE(config->events.isEmpty());
    EXPECT_EQ(config->events.first().what, QStringLiteral("download failed"));
    // The failed download clears the flag as well, so the next message refresh does not wait for a
    // configuration that is not there.
    EXPECT_FALSE(manager.tamsChanged());
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <QVXFritzDataManager> downloadDidFail ERROR: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <QVXFritzDataManager> Listing ERROR: ")));
    // The message refresh runs again at once, by a timer on the main thread.
    m_clock->advance(0ms);
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Messages), messages + 1);
}

TEST_F(DataManagerFtpTest, TheFirstRunMarksReadOnlyAfterBothDownloadJobs)
{
    // Set before the manager is made, which is expected to report both first-run flags straight
    // after its creation.
    ASSERT_TRUE(UserDefaults::standard()->setValue(QVXFirstRunKey, true).ok());
    offerStorage(true);
    // Held tasks do not finish. This keeps the fax refresh running until its download job ends,
    // which the check on refreshEntry below depends on.
    m_counter.hold();
    QVXFritzDataManager &manager = makeManager();
    EXPECT_TRUE(manager.firstFax() && manager.firstTam());
    manager.changePersistentStore(QStringLiteral("SERIAL-A"));
    StoreContext &context = manager.managedObjectContext();
    // No unread value is given here; a new fax counts as unread, as the later one at the end of
    // the test shows. The message sets the value itself.
    const FaxListEntry received = FaxListEntry::insert(context, {{ListEntryKey::fileName, fax}});
    const TamListEntry message = TamListEntry::insert(context, {{ListEntryKey::unread, true}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_counter.started(List::Fax) >= 1; }, 5000));
    ASSERT_TRUE(manager.refreshEntry(List::Fax).isRunning());

    // An empty job ends at once.
    manager.curlFtp().downloadFiles({}, &manager, m_storage->password(), QVXFtpTagFaxDownload);
    settle();
    // The fax job settles the fax half alone: its entry is read and firstFax is off, while the
    // message stays unread and the stored key stays true because firstTam is still pending.
    EXPECT_FALSE(received.unread());
    EXPECT_TRUE(message.unread());
    EXPECT_FALSE(manager.firstFax());
    EXPECT_TRUE(UserDefaults::standard()->boolValue(QVXFirstRunKey));
    EXPECT_FALSE(context.hasChanges());
    // The end of the fax download job lets go of the fax refresh, even while its task still runs.
    EXPECT_FALSE(manager.refreshEntry(List::Fax).isRunning());

    // The end of a recording job settles the other half. With both flags off, the stored key turns
    // false, so the next start is no first run.
    manager.curlFtp().downloadFiles({}, &manager, m_storage->password(), QVXFtpTagTamRecording);
    settle();
    EXPECT_FALSE(message.unread());
    EXPECT_FALSE(manager.firstTam());
    EXPECT_FALSE(UserDefaults::standard()->boolValue(QVXFirstRunKey));
    EXPECT_FALSE(context.hasChanges());

    // Later faxes stay unread.
    const FaxListEntry later = FaxListEntry::insert(context, {{ListEntryKey::fileName, QStringLiteral("later.pdf")}});
    manager.curlFtp().downloadFiles({}, &manager, m_storage->password(), QVXFtpTagFaxDownload);
    settle();
    EXPECT_TRUE(later.unread());
    // Lets the held tasks go, which would otherwise still be blocked when the fixture is taken
    // down.
    m_counter.releaseAll(8);
}

TEST_F(DataManagerFtpTest, AddressesAreBuiltFromPlainNamesOnly)
{
    QVXFritzDataManager &manager = makeManager();
    const QString host = m_model->boxHTTPHostName();
    // Spaces, umlauts and # stay as they are in the address; nothing is percent-encoded.
    EXPECT_EQ(*manager.URLStringForFilePath(faxFolder, QStringLiteral("Fax von Müller #2.pdf")),
              QStringLiteral("ftp://%1/%2/Fax von Müller #2.pdf").arg(host, faxFolder));
    // Without an item the address ends in a slash and names the folder itself.
    EXPECT_EQ(*manager.URLStringForFilePath(faxFolder), QStringLiteral("ftp://%1/%2/").arg(host, faxFolder));

    Log::Capture log;
    // An item must be one plain name: a slash or ".." would lead to another folder. FTP ends a
    // command at a line break, so the last name would be sent as two commands, the second being
    // DELE x.
    for (const QString &item : {QStringLiteral("../../boxInfo.plist"), QStringLiteral("sub/name.pdf"), QStringLiteral(".."),
                                QStringLiteral("name\r\nDELE x")})
        EXPECT_FALSE(manager.URLStringForFilePath(faxFolder, item).ok()) << item.toStdString();
    // A folder may contain slashes, as faxFolder does, but not a ".." between them.
    EXPECT_FALSE(manager.URLStringForFilePath(QStringLiteral("Stick/../FRITZ"), QStringLiteral("config")).ok());
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR <QVXFritzDataManager> FTP address refused")));
}

} // namespace
