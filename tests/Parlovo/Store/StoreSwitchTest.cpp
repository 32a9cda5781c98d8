/*
 * Checks what happens to entries, handles and files when a context switches stores. A context
 * starts in memory, and its first switch carries those entries into the file, except for the ones
 * the file already has. A later switch saves the store it leaves before the next one is used. Each
 * real switch sends storeReset and brings a new generation, so handles given out earlier are dead
 * even if their row number occurs again. A refused file stays as it is, and the context goes on
 * with the store it had.
 */
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreContext.h"
#include "Parlovo/Store/StoreErrors.h"
#include "Platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A file that can't be opened gives an empty array, just as an empty file does.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// An SQLite file made by hand, with one statement run in it.
void makeDatabase(const QString &path, const QString &statement)
{
    {
        // The connection and its query live in an inner scope because both must be gone before
        // removeDatabase.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        ASSERT_TRUE(query.exec(statement));
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
}

class StoreSwitchTest : public ::testing::Test
{
protected:
    QString path(const QString &box) const
    {
        return m_folder.filePath(box + QStringLiteral(".sql"));
    }

    QTemporaryDir m_folder;
    StoreContext m_context;
};

TEST_F(StoreSwitchTest, EntriesMadeInMemoryGoOverIntoTheBoxStore)
{
    EXPECT_TRUE(m_context.isInMemory());
    const CallsListEntry missed = CallsListEntry::insert(
        m_context, {{ListEntryKey::type, QStringLiteral("4")}, {ListEntryKey::uniqueId, QStringLiteral("4;27.12.26 10:00;0301234;1;5;")}});
    const FaxListEntry readFax = FaxListEntry::insert(m_context, {{ListEntryKey::fileName, QStringLiteral("f.pdf")}});
    // A new fax starts unread. Marking it read shows that the switch carries the value over and
    // doesn't apply the insertion default again.
    ASSERT_TRUE(readFax.setUnread(false));
    QSignalSpy reset(&m_context, &StoreContext::storeReset);

    ASSERT_TRUE(m_context.switchToFile(path(QStringLiteral("A"))).ok());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(m_context.isInMemory());
    // The switch has already saved the entries it carried over.
    EXPECT_FALSE(m_context.hasChanges());
    // The entry lives on in the file, but under a new handle, so it has to be fetched again.
    EXPECT_FALSE(missed.isAlive());

    const std::optional<CallsListEntry> call = CallsListEntry::withId(m_context, QStringLiteral("4;27.12.26 10:00;0301234;1;5;"));
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->type(), QStringLiteral("4"));
    const std::optional<FaxListEntry> fax = FaxListEntry::withFileName(m_context, QStringLiteral("f.pdf"));
    ASSERT_TRUE(fax.has_value());
    EXPECT_FALSE(fax->unread());

    // On disk already: a second context opening the file sees both.
    StoreContext reader;
    ASSERT_TRUE(reader.switchToFile(path(QStringLiteral("A"))).ok());
    EXPECT_TRUE(CallsListEntry::withId(reader, QStringLiteral("4;27.12.26 10:00;0301234;1;5;")).has_value());
    EXPECT_FALSE(FaxListEntry::withFileName(reader, QStringLiteral("f.pdf"))->unread());

    struct stat status {};
    // The file must be readable and writable by its owner only. The mask removes the file type
    // bits that st_mode also holds.
    ASSERT_EQ(::stat(QFile::encodeName(path(QStringLiteral("A"))).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(StoreSwitchTest, EntriesTheBoxStoreAlreadyHasAreNotCarriedOverTwice)
{
    {
        StoreContext earlier;
        ASSERT_TRUE(earlier.switchToFile(path(QStringLiteral("A"))).ok());
        CallsListEntry::insert(earlier, {{ListEntryKey::uniqueId, QStringLiteral("same")}, {ListEntryKey::name, QStringLiteral("stored")}});
        TamListEntry::insert(earlier, {{ListEntryKey::tamId, 0}, {ListEntryKey::uniqueId, QStringLiteral("0-1")}});
        ASSERT_TRUE(earlier.save().ok());
    }
    // A call counts as present when its unique id is, and then the stored one wins: the name stays
    // "stored" and "memory" is dropped.
    CallsListEntry::insert(m_context, {{ListEntryKey::uniqueId, QStringLiteral("same")}, {ListEntryKey::name, QStringLiteral("memory")}});
    TamListEntry::insert(m_context, {{ListEntryKey::tamId, 0}, {ListEntryKey::uniqueId, QStringLiteral("0-1")}});
    // Messages are compared by tamId and unique id together. The pair 0 and "0-1" is in the file
    // already, this one is not, which makes two in the end.
    TamListEntry::insert(m_context, {{ListEntryKey::tamId, 1}, {ListEntryKey::uniqueId, QStringLiteral("0-1")}});

    ASSERT_TRUE(m_context.switchToFile(path(QStringLiteral("A"))).ok());
    const Result<QList<EntryHandle>> calls = m_context.fetch(QStringLiteral("AllCallsEntries"));
    ASSERT_EQ(calls->size(), 1);
    EXPECT_EQ(m_context.value(calls->first(), ListEntryKey::name).toString(), QStringLiteral("stored"));
    EXPECT_EQ(m_context.fetch(QStringLiteral("AllTamEntries"))->size(), 2);
}

TEST_F(StoreSwitchTest, TheSameFileDoesNothingAndAnotherLeavesTheOldFileAsItWas)
{
    ASSERT_TRUE(m_context.switchToFile(path(QStringLiteral("A"))).ok());
    CallsListEntry::insert(m_context, {{ListEntryKey::uniqueId, QStringLiteral("of A")}});
    ASSERT_TRUE(m_context.save().ok());
    const quint64 generation = m_context.generation();
    QSignalSpy reset(&m_context, &StoreContext::storeReset);
    // Opening the current file again must not start a new generation, as that would kill the
    // handles in use for nothing.
    ASSERT_TRUE(m_context.switchToFile(path(QStringLiteral("A"))).ok());
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(m_context.generation(), generation);

    {
        StoreContext other;
        ASSERT_TRUE(other.switchToFile(path(QStringLiteral("B"))).ok());
        CallsListEntry::insert(other, {{ListEntryKey::uniqueId, QStringLiteral("of B")}});
        ASSERT_TRUE(other.save().ok());
    }
    // Taken after the save, so A has nothing pending and leaving it must not change a byte.
    const QByteArray before = contents(path(QStringLiteral("A")));
    ASSERT_TRUE(m_context.switchToFile(path(QStringLiteral("B"))).ok());
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(CallsListEntry::withId(m_context, QStringLiteral("of B")).has_value());
    EXPECT_FALSE(CallsListEntry::withId(m_context, QStringLiteral("of A")).has_value());
    EXPECT_EQ(contents(path(QStringLiteral("A"))), before);
}

TEST_F(StoreSwitchTest, UnsavedChangesOfTheStoreLeftAreSaved)
{
    ASSERT_TRUE(m_context.switchToFile(path(QStringLiteral("A"))).ok());
    CallsListEntry::insert(m_context, {{ListEntryKey::uniqueId, QStringLiteral("unsaved")}});
    // There is no save before this switch, so the entry can only be found later if leaving A has
    // written it.
    ASSERT_TRUE(m_context.switchToFile(path(QStringLiteral("B"))).ok());
    ASSERT_TRUE(m_context.switchToFile(path(QStringLiteral("A"))).ok());
    EXPECT_TRUE(CallsListEntry::withId(m_context, QStringLiteral("unsaved")).has_value());
}

TEST_F(StoreSwitchTest, HandlesOfTheOldStoreAreDead)
{
    ASSERT_TRUE(m_context.switchToFile(path(QStringLiteral("A"))).ok());
    const CallsListEntry old = CallsListEntry::insert(m_context, {{ListEntryKey::name, QStringLiteral("old")}});
    ASSERT_TRUE(m_context.save().ok());
    ASSERT_TRUE(m_context.switchToFile(path(QStringLiteral("B"))).ok());
    const CallsListEntry fresh = CallsListEntry::insert(m_context, {{ListEntryKey::name, QStringLiteral("new")}});
    // Both files number their rows alike, so only the generation tells the two handles apart. With
    // different row ids the checks below would prove nothing.
    ASSERT_EQ(fresh.handle().rowId, old.handle().rowId);

    Log::Capture log;
    EXPECT_FALSE(old.isAlive());
    // Reading through a dead handle gives an empty value, not the "new" stored under the same row
    // number.
    EXPECT_TRUE(old.name().isEmpty());
    EXPECT_FALSE(m_context.values(old.handle()).has_value());
    EXPECT_FALSE(old.setName(QStringLiteral("renamed")));
    EXPECT_FALSE(old.remove());
    EXPECT_TRUE(log.contains(QStringLiteral("the entry belongs to a store no longer in use")));
    EXPECT_EQ(fresh.name(), QStringLiteral("new"));
}

TEST_F(StoreSwitchTest, BadFilesAreRefusedAndLeftUntouched)
{
    struct Case
    {
        const char *name;
        // Creates the file to be refused at the path it is given.
        std::function<void(const QString &)> make;
        QVXStoreErrorCode code;
    };
    const QList<Case> cases{
        {"not SQLite", [](const QString &file) { writeFile(file, "name;number\nAnna;0301234\n"); }, QVXStoreErrorNotAStore},
        {"newer schema", [](const QString &file) { makeDatabase(file, QStringLiteral("PRAGMA user_version = 99")); },
         QVXStoreErrorNewerSchema},
        {"another program's",
         [](const QString &file) { makeDatabase(file, QStringLiteral("CREATE TABLE notes (text TEXT)")); },
         QVXStoreErrorNotAStore},
        {"damaged",
         [](const QString &file) {
             {
                 StoreContext maker;
                 ASSERT_TRUE(maker.switchToFile(file).ok());
                 // 200 names of 200 characters come to 40000, well above the 12288 bytes asked for
                 // below, so there is plenty behind the first 4096 bytes to damage.
                 for (int i = 0; i < 200; ++i)
                     CallsListEntry::insert(maker, {{ListEntryKey::name, QString(200, QLatin1Char('x'))}});
                 ASSERT_TRUE(maker.save().ok());
             }
             QByteArray bytes = contents(file);
             ASSERT_GT(bytes.size(), 3 * 4096);
             // The first 4096 bytes, with the SQLite header, stay intact, so the file still looks
             // like a database and the damage shows only further in. The pattern changes with the
             // position: byte 4096 becomes 0xA5, byte 4097 becomes 0xA4.
             for (qsizetype i = 4096; i < bytes.size(); ++i)
                 bytes[i] = static_cast<char>(0xA5 ^ (i & 0xff));
             writeFile(file, bytes);
         },
         QVXStoreErrorDamaged},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        StoreContext context;
        const EntryHandle missed = context.insert(StoreEntity::CallsListEntry, {{ListEntryKey::uniqueId, QStringLiteral("m")}});
        const QString file = path(QString::fromLatin1(testCase.name));
        testCase.make(file);
        const QByteArray before = contents(file);
        // The time is compared as well as the bytes, since writing the same content again would
        // leave the bytes equal.
        const QDateTime modified = QFileInfo(file).lastModified();

        const VoidResult switched = context.switchToFile(file);
        ASSERT_FALSE(switched.ok());
        EXPECT_EQ(switched.error().domain(), QVXStoreErrorDomain);
        EXPECT_EQ(switched.error().code(), testCase.code) << switched.error().toString().toStdString();
        EXPECT_EQ(switched.error().userInfoValue(QVXStoreFilePathKey).toString(), file);
        EXPECT_EQ(contents(file), before);
        EXPECT_EQ(QFileInfo(file).lastModified(), modified);
        // SQLite puts its rollback journal beside the database under this name; finding one would
        // mean that a write had been started.
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-journal")));

        // After the refusal the context is still usable: the old handle is alive, and both saving
        // and inserting work.
        EXPECT_TRUE(context.isInMemory());
        EXPECT_TRUE(context.isAlive(missed));
        EXPECT_TRUE(context.save().ok());
        EXPECT_FALSE(context.insert(StoreEntity::FaxListEntry).isNull());
    }
}

} // namespace
