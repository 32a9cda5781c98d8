// The manager's store follows the box: in memory until a serial (or a
// web-interface-only box) is known, then the box's file.
#include "tests/Parlovo/DataManager/DataManagerTestSupport.h"

#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreErrors.h"
#include "Parlovo/Store/StoreTableModel.h"
#include "Platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>

namespace {

using List = QVXFritzDataManager::List;

// An empty serial gives the application support folder itself, which is the shared store's place.
// "SERIAL-A" gives the subfolder "/SERIAL-A" below it.
QString boxFolder(const QString &serial)
{
    return Paths::applicationSupportFolder() + (serial.isEmpty() ? QString() : QLatin1Char('/') + serial);
}

// The file name is the same for every serial, so the folder alone keeps the boxes apart.
QString storeFile(const QString &serial)
{
    return boxFolder(serial) + QStringLiteral("/parlovo Suite.sql");
}

// A file that cannot be opened gives an empty array, just as an empty file does. A comparison of
// two results therefore means something only where the file is known to exist.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only the permission bits are kept, because st_mode also carries the file type. A path that
// cannot be examined gives 0, which fails a comparison with 0600 or 0700 instead of passing
// unnoticed.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

// Writes one entry into a box's store with another context, as an earlier run would have.
void storeEarlierCall(const QString &serial, const QString &uniqueId)
{
    // SQLite makes a missing file but not a missing folder, so the folder has to come first. A
    // failed ASSERT here leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(Paths::ensureFolder(boxFolder(serial), 0700).ok());
    // The context is local, so it is gone before a test lets its manager open the same file.
    StoreContext earlier;
    ASSERT_TRUE(earlier.switchToFile(storeFile(serial)).ok());
    CallsListEntry::insert(earlier, {{ListEntryKey::uniqueId, uniqueId}});
    ASSERT_TRUE(earlier.save().ok());
}

using DataManagerStoreTest = DataManagerTest;

TEST_F(DataManagerStoreTest, EntriesMadeInMemoryGoIntoTheFirstBoxStore)
{
    QVXFritzDataManager &manager = makeManager();
    StoreContext &context = manager.managedObjectContext();
    EXPECT_TRUE(context.isInMemory());
    EXPECT_TRUE(manager.persistentStorePath().isEmpty());
    // This reference is kept to show what becomes of entries from the memory store once the box's
    // file takes over.
    const CallsListEntry missed = CallsListEntry::insert(
        context, {{ListEntryKey::type, QStringLiteral("4")}, {ListEntryKey::uniqueId, QStringLiteral("4;27.12.26 09:12;0301234;2;5;")}});
    const FaxListEntry fax = FaxListEntry::insert(context, {{ListEntryKey::fileName, QStringLiteral("23.11.09_19.45_Telefax.0301234567.pdf")}});
    // The fax was inserted without an unread value, and the file is expected to hold it as read.
    // So a new fax starts unread, and a change made in memory must travel along with the entry.
    manager.toggleStatus({QVariant::fromValue(fax.handle())});
    // The model is made before the switch. The reset and the row checked below can therefore only
    // come from the context changing underneath it.
    StoreTableModel calls(context, StoreEntity::CallsListEntry);
    QSignalSpy reset(&calls, &QAbstractItemModel::modelReset);

    manager.changePersistentStore(QStringLiteral("SERIAL-A"));
    EXPECT_EQ(manager.persistentStorePath(), boxFolder(QStringLiteral("SERIAL-A")));
    EXPECT_EQ(context.filePath(), storeFile(QStringLiteral("SERIAL-A")));
    EXPECT_FALSE(context.isInMemory());
    // The entry lives on in the file, but references from before the switch are dead. Code that
    // holds one has to look the entry up again.
    EXPECT_FALSE(missed.isAlive());
    // The whole switch is one reset, however many entries are carried over.
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(calls.rowCount(), 1);
    EXPECT_EQ(modeOf(storeFile(QStringLiteral("SERIAL-A"))), 0600u);
    EXPECT_EQ(modeOf(boxFolder(QStringLiteral("SERIAL-A"))), 0700u);
    EXPECT_TRUE(m_presenter->errors.isEmpty());

    // Both are in the file, as another reader sees it.
    StoreContext reader;
    // A second context sees only what has reached the file. The test never calls saveChanges(), so
    // the switch itself must have written both entries.
    ASSERT_TRUE(reader.switchToFile(storeFile(QStringLiteral("SERIAL-A"))).ok());
    EXPECT_EQ(CallsListEntry::withId(reader, QStringLiteral("4;27.12.26 09:12;0301234;2;5;"))->type(), QStringLiteral("4"));
    EXPECT_FALSE(FaxListEntry::withFileName(reader, QStringLiteral("23.11.09_19.45_Telefax.0301234567.pdf"))->unread());
}

TEST_F(DataManagerStoreTest, TheSameBoxAgainDoesNothing)
{
    QVXFritzDataManager &manager = makeManager();
    manager.changePersistentStore(QStringLiteral("SERIAL-A"));
    ASSERT_TRUE(waitForTasks());
    // The number is read after the tasks have ended. The first switch has then had its one refresh
    // of the calls, and anything above that belongs to the second call.
    const int calls = m_counter.started(List::Calls);
    EXPECT_EQ(calls, 1);
    const quint64 generation = manager.managedObjectContext().generation();

    manager.changePersistentStore(QStringLiteral("SERIAL-A"));
    // The counter goes up inside the refresh task. Without this wait, a refresh started by mistake
    // might not be counted yet.
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Calls), calls);
    EXPECT_EQ(manager.managedObjectContext().generation(), generation);
}

TEST_F(DataManagerStoreTest, AnotherBoxShowsItsEntriesAndLeavesTheFirstFileAsItWas)
{
    // The file of B has to exist before the manager switches to it, so that its entry can only
    // have come from the file.
    storeEarlierCall(QStringLiteral("SERIAL-B"), QStringLiteral("of B"));
    QVXFritzDataManager &manager = makeManager();
    manager.changePersistentStore(QStringLiteral("SERIAL-A"));
    CallsListEntry::insert(manager.managedObjectContext(), {{ListEntryKey::uniqueId, QStringLiteral("of A")}});
    // Saving first settles the file of A, so the bytes read next already include its entry.
    manager.saveChanges();
    // Bytes are compared rather than entries, so that even a write which leaves the entries alike
    // would show.
    const QByteArray before = contents(storeFile(QStringLiteral("SERIAL-A")));

    manager.changePersistentStore(QStringLiteral("SERIAL-B"));
    StoreContext &context = manager.managedObjectContext();
    EXPECT_TRUE(CallsListEntry::withId(context, QStringLiteral("of B")).has_value());
    // Entries move along out of the memory store, as the first test shows, but not from one box's
    // file into another's.
    EXPECT_FALSE(CallsListEntry::withId(context, QStringLiteral("of A")).has_value());
    EXPECT_EQ(contents(storeFile(QStringLiteral("SERIAL-A"))), before);
}

TEST_F(DataManagerStoreTest, AFileThatCannotBeUsedIsPresentedAndTheMemoryStoreStays)
{
    // The make function receives the full path of the store file and puts something unusable
    // there. Its folder already exists by then.
    struct Case
    {
        const char *name;
        QString serial;
        std::function<void(const QString &)> make;
    };
    const QList<Case> cases{
        {"not SQLite", QStringLiteral("NOT-SQLITE"),
         [](const QString &file) {
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::WriteOnly));
             out.write("PK\x03\x04 an archive, not a store");
         }},
        {"newer schema", QStringLiteral("NEWER"),
         [](const QString &file) {
             {
                 // A connection name of its own keeps this database apart from Qt's default
                 // connection.
                 QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
                 database.setDatabaseName(file);
                 ASSERT_TRUE(database.open());
                 // SQLite keeps user_version in the file's header, where it is 0 unless set.
                 // Writing it also makes SQLite create real content in the file, which has no
                 // tables.
                 QSqlQuery(database).exec(QStringLiteral("PRAGMA user_version = 7"));
                 database.close();
             }
             // Qt wants no QSqlDatabase object or query left on a connection when it is removed.
             // The inner block above ends their lives first.
             QSqlDatabase::removeDatabase(QStringLiteral("newer"));
         }},
    };
    // One manager serves both cases. A refused file leaves it in memory, so the second case starts
    // from the same state as the first.
    QVXFritzDataManager &manager = makeManager();
    StoreContext &context = manager.managedObjectContext();
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Clearing makes the count of one below belong to this case alone.
        m_presenter->errors.clear();
        ASSERT_TRUE(Paths::ensureFolder(boxFolder(testCase.serial), 0700).ok());
        testCase.make(storeFile(testCase.serial));
        // A refused file must keep its bytes: it may be somebody's data, or the store of a newer
        // program.
        const QByteArray before = contents(storeFile(testCase.serial));
        const int calls = m_counter.started(List::Calls);

        manager.changePersistentStore(testCase.serial);
        // This is an ASSERT because first() on the next line must not be called on an empty list.
        ASSERT_EQ(m_presenter->errors.size(), 1);
        EXPECT_EQ(m_presenter->errors.first().domain(), QVXStoreErrorDomain);
        EXPECT_TRUE(context.isInMemory());
        EXPECT_TRUE(manager.persistentStorePath().isEmpty());
        EXPECT_EQ(contents(storeFile(testCase.serial)), before);
        EXPECT_EQ(m_counter.started(List::Calls), calls);

        // The memory store has to stay usable after the refusal. Inserting and saving must work,
        // add no second error and leave no unsaved changes.
        CallsListEntry::insert(context, {{ListEntryKey::uniqueId, QString::fromLatin1(testCase.name)}});
        manager.saveChanges();
        EXPECT_EQ(m_presenter->errors.size(), 1);
        EXPECT_FALSE(context.hasChanges());
    }
}

TEST_F(DataManagerStoreTest, ABoxWithoutSerialUsesTheSharedStore)
{
    QVXFritzDataManager &manager = makeManager();
    manager.changePersistentStore(QString());
    // The path is spelled out here instead of taken from storeFile(), so the line below also
    // confirms that the helper's idea of the shared store is the same place.
    EXPECT_EQ(manager.managedObjectContext().filePath(),
              Paths::userDataFolder() + QStringLiteral("/parlovo Suite/parlovo Suite.sql"));
    EXPECT_TRUE(QFileInfo::exists(storeFile(QString())));
}

TEST_F(DataManagerStoreTest, TheBoxModelSwitchesTheStoreAndAtCreationItsSerialCounts)
{
    storeEarlierCall(QStringLiteral("9CC7A6A0B4A1"), QStringLiteral("earlier"));
    // The serial is set before the manager exists, so there is no later change to react to. The
    // manager has to read it while starting.
    m_model->setTr064Serial(QStringLiteral("9CC7A6A0B4A1"));
    offerStorage(true);
    // Held tasks stay running, so further requests for the same list meet a refresh in progress.
    // The counts of one below depend on this overlap.
    m_counter.hold();
    QVXFritzDataManager &manager = makeManager();
    EXPECT_EQ(manager.persistentStorePath(), boxFolder(QStringLiteral("9CC7A6A0B4A1")));
    EXPECT_TRUE(CallsListEntry::withId(manager.managedObjectContext(), QStringLiteral("earlier")).has_value());
    // The switch refreshes everything; the capabilities' own requests find their refreshes running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_manager->refreshEntry(List::Phonebook).isRunning(); }, 5000));
    // Four permits cover one task for each of the four lists. Holding is switched off first, so
    // tasks that start later do not block.
    m_counter.releaseAll(4);
    ASSERT_TRUE(waitForTasks());
    EXPECT_EQ(m_counter.started(List::Calls), 1);
    EXPECT_EQ(m_counter.started(List::Fax), 1);
    EXPECT_EQ(m_counter.started(List::Messages), 1);

    // A web-interface analysis switches to the shared store; a serial of another box to its own.
    m_model->setAnalyzeType(QVXFritzBoxAnalyzeTypeWebInterface);
    // The change of the model takes effect through the event loop, so it has to run before the
    // path is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.persistentStorePath(), boxFolder(QString()));
    m_model->setTr064Serial(QStringLiteral("C80E14A1B2C3"));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.persistentStorePath(), boxFolder(QStringLiteral("C80E14A1B2C3")));
    // A serial that goes away switches nothing; the same one coming back finds its store in use.
    m_model->setTr064Serial(QString());
    // The loop does not run between the two changes, so the manager handles them in one go and
    // must end with the same store.
    m_model->setTr064Serial(QStringLiteral("C80E14A1B2C3"));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.persistentStorePath(), boxFolder(QStringLiteral("C80E14A1B2C3")));
    EXPECT_TRUE(m_presenter->errors.isEmpty());
}

TEST_F(DataManagerStoreTest, ToggleStatusChangesOnlyLiveEntriesAndSavesNothing)
{
    QVXFritzDataManager &manager = makeManager();
    manager.changePersistentStore(QStringLiteral("SERIAL-A"));
    StoreContext &context = manager.managedObjectContext();
    // No unread value is given, and the toggle below makes the call unread. A new call therefore
    // starts as read, unlike a new fax.
    const CallsListEntry call = CallsListEntry::insert(context);
    const TamListEntry message = TamListEntry::insert(context, {{ListEntryKey::unread, true}});
    // The removed entry still provides a handle, which the list below uses as one that leads
    // nowhere.
    const CallsListEntry removed = CallsListEntry::insert(context);
    ASSERT_TRUE(removed.remove());
    // Saving here clears the pending changes. What hasChanges() reports at the end then comes from
    // the toggle alone.
    manager.saveChanges();

    // Text, a number, an empty variant and a dead handle stand between and after the live entries.
    // They must be skipped without stopping the rest.
    manager.toggleStatus({QVariant::fromValue(call.handle()), QStringLiteral("not an entry"), 17,
                          QVariant::fromValue(message.handle()), QVariant::fromValue(removed.handle()), QVariant()});
    EXPECT_TRUE(call.unread());
    EXPECT_FALSE(message.unread());
    EXPECT_TRUE(context.hasChanges());
}

TEST_F(DataManagerStoreTest, FoldersArePrivateAndMadeWhenAskedFor)
{
    m_model->setTr064Serial(QStringLiteral("9CC7A6A0B4A1"));
    QVXFritzDataManager &manager = makeManager();
    EXPECT_EQ(QVXFritzDataManager::basePath(), Paths::userDataFolder() + QStringLiteral("/parlovo Suite"));
    // Sent faxes are asked for without a manager and lie under the base path, with no serial in
    // it. Received faxes and messages lie in the box's own folder.
    const std::optional<QString> sent = QVXFritzDataManager::basePathForSentFaxes();
    const std::optional<QString> faxes = manager.basePathForReceivedFaxes();
    const std::optional<QString> messages = manager.basePathForReceivedMessages(QStringLiteral("1"));
    ASSERT_TRUE(sent && faxes && messages);
    EXPECT_EQ(*sent, QVXFritzDataManager::basePath() + QStringLiteral("/Sent Faxes"));
    EXPECT_EQ(*faxes, boxFolder(QStringLiteral("9CC7A6A0B4A1")) + QStringLiteral("/Faxes"));
    EXPECT_EQ(*messages, boxFolder(QStringLiteral("9CC7A6A0B4A1")) + QStringLiteral("/TAM Messages/1"));
    // The parent "TAM Messages" is included because it is made on the way to "TAM Messages/1" and
    // must be just as private.
    for (const QString &folder : {*sent, *faxes, *messages, boxFolder(QStringLiteral("9CC7A6A0B4A1")) + QStringLiteral("/TAM Messages")})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    // Joined to the path, "../1" would lead out of "TAM Messages" to a folder "1" beside it. The
    // answer is no folder at all, as it is for an empty name.
    EXPECT_FALSE(manager.basePathForReceivedMessages(QStringLiteral("../1")).has_value());
    EXPECT_FALSE(manager.basePathForReceivedMessages(QString()).has_value());
}

} // namespace
