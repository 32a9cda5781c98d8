/*
 * Checks how entries are inserted, fetched, changed, removed and saved through one StoreContext.
 * Tests that need a file switch the context to it first; the others use the context as
 * constructed. An entry object points into the context by its handle, so reading it after a change
 * gives the current value. Fetches also see unsaved entries, and save brings them to the file or,
 * when it fails, leaves them pending. Writes through a removed entry, to an unknown attribute or
 * from another thread are refused and logged.
 */
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreContext.h"
#include "Parlovo/Store/StoreErrors.h"
#include "Platform/Log.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

class StoreContextTest : public ::testing::Test
{
protected:
    QString storePath() const { return m_folder.filePath(QStringLiteral("parlovo Suite.sql")); }

    // Declared before the context, so the context is destroyed first and its file is closed by the
    // time the folder is deleted.
    QTemporaryDir m_folder;
    StoreContext m_context;
};

TEST_F(StoreContextTest, FetchesSeeUnsavedEntriesAndTheLastResultIsTheLastByRowId)
{
    ASSERT_TRUE(m_context.switchToFile(storePath()).ok());
    const CallsListEntry first = CallsListEntry::insert(m_context, {{ListEntryKey::uniqueId, QStringLiteral("3;a")},
                                                                     {ListEntryKey::name, QStringLiteral("first")}});
    const CallsListEntry second = CallsListEntry::insert(m_context, {{ListEntryKey::uniqueId, QStringLiteral("3;a")},
                                                                      {ListEntryKey::name, QStringLiteral("second")}});
    EXPECT_TRUE(m_context.hasChanges());

    // Both entries have the id "3;a"; the one with the higher row id wins, which is the later
    // insert.
    const std::optional<CallsListEntry> found = CallsListEntry::withId(m_context, QStringLiteral("3;a"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->handle(), second.handle());
    EXPECT_EQ(found->name(), QStringLiteral("second"));
    EXPECT_GT(second.handle().rowId, first.handle().rowId);

    ASSERT_TRUE(first.setName(QStringLiteral("changed")));
    EXPECT_EQ(first.name(), QStringLiteral("changed"));
    EXPECT_FALSE(CallsListEntry::withId(m_context, QStringLiteral("other")).has_value());
}

TEST_F(StoreContextTest, InsertionDefaultsComeWithoutChangeSignals)
{
    // The spies are in place before the inserts, so defaults written afterwards as ordinary
    // changes would be counted.
    QSignalSpy inserted(&m_context, &StoreContext::entryInserted);
    QSignalSpy changed(&m_context, &StoreContext::entryChanged);
    const CallsListEntry call = CallsListEntry::insert(m_context);
    const FaxListEntry fax = FaxListEntry::insert(m_context);
    const TamListEntry message = TamListEntry::insert(m_context);
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(changed.count(), 0);
    // The defaults differ by kind: a call starts read, a fax unread, and a message has no unread
    // value at all. isValid tells such a missing value from a stored false.
    EXPECT_FALSE(call.unread());
    EXPECT_TRUE(fax.unread());
    EXPECT_FALSE(message.value(ListEntryKey::unread).isValid());
    for (const ListEntry &entry : {ListEntry(call), ListEntry(fax), ListEntry(message)}) {
        EXPECT_FALSE(entry.notInBox());
        // notInBox is stored as false from the start rather than left unset.
        EXPECT_TRUE(entry.value(ListEntryKey::notInBox).isValid());
    }

    // Setting a value to what it is changes nothing; a real change names its keys.
    EXPECT_TRUE(fax.setUnread(true));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(fax.setValues({{ListEntryKey::unread, false}, {ListEntryKey::fileName, QStringLiteral("a.pdf")}}));
    // Two values set in one call give one signal, whose third argument lists the changed keys.
    // They are sorted so that their order doesn't matter.
    ASSERT_EQ(changed.count(), 1);
    QStringList keys = changed.first().at(2).toStringList();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{ListEntryKey::fileName, ListEntryKey::unread}));
}

TEST_F(StoreContextTest, NamedQueriesSelectByBoundValues)
{
    auto fax = [&](const QString &type, const QString &file, const QString &user, const QString &job) {
        return FaxListEntry::insert(m_context, {{ListEntryKey::faxType, type},
                                                {ListEntryKey::fileName, file},
                                                {ListEntryKey::userName, user},
                                                {ListEntryKey::jobId, job}});
    };
    const FaxListEntry kept = fax(QStringLiteral("R"), QStringLiteral("a.pdf"), {}, {});
    // Quotes of both kinds in the name would break a query that pasted it into its text.
    const FaxListEntry gone = fax(QStringLiteral("R"), QStringLiteral("it's \"gone\".pdf"), {}, {});
    fax(QStringLiteral("S"), QStringLiteral("x.pdf"), QStringLiteral("anna"), QStringLiteral("7"));
    const FaxListEntry firstJob = fax(QStringLiteral("S"), QStringLiteral("y.pdf"), QStringLiteral("bert"), QStringLiteral("8"));
    fax(QStringLiteral("U"), QStringLiteral("z.pdf"), QStringLiteral("bert"), QStringLiteral("8"));

    // The names are bound as values, so the second one is merely a file name that no fax has. Of
    // the two "R" faxes "a.pdf" is listed and the other remains; the "S" and "U" faxes are left
    // out by their type.
    const QList<FaxListEntry> notListed
        = FaxListEntry::entriesNotInList(m_context, {QStringLiteral("a.pdf"), QStringLiteral("' OR 1=1 --")}, QStringLiteral("R"));
    ASSERT_EQ(notListed.size(), 1);
    EXPECT_EQ(notListed.first().handle(), gone.handle());
    // An empty list excludes nothing, so both "R" faxes come back.
    EXPECT_EQ(FaxListEntry::entriesNotInList(m_context, {}, QStringLiteral("R")).size(), 2);

    // Two faxes have user "bert" and job "8", one of type "S" and one of type "U"; the first
    // inserted, of type "S", is expected.
    const std::optional<FaxListEntry> job = FaxListEntry::withUserIdJobId(m_context, QStringLiteral("bert"), QStringLiteral("8"));
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->handle(), firstJob.handle());
    EXPECT_EQ(FaxListEntry::withFileName(m_context, QStringLiteral("it's \"gone\".pdf"))->handle(), gone.handle());
    EXPECT_EQ(kept.fileName(), QStringLiteral("a.pdf"));

    auto message = [&](qint64 tam, const QString &id) {
        return TamListEntry::insert(m_context, {{ListEntryKey::tamId, tam}, {ListEntryKey::uniqueId, id},
                                                {ListEntryKey::addressbookURI, QStringLiteral("person-1")}});
    };
    message(0, QStringLiteral("0-1"));
    // The same id under another tamId is another message, so lookups need both values.
    const TamListEntry other = message(1, QStringLiteral("0-1"));
    const TamListEntry stale = message(1, QStringLiteral("1-2"));
    EXPECT_EQ(TamListEntry::withId(m_context, QStringLiteral("0-1"), 1)->handle(), other.handle());
    // Only messages of tamId 1 are considered: "0-1" is listed, "1-2" is not, and the "0-1" of
    // tamId 0 plays no part.
    const QList<TamListEntry> notSeen = TamListEntry::entriesNotInList(m_context, {QStringLiteral("0-1")}, 1);
    ASSERT_EQ(notSeen.size(), 1);
    EXPECT_EQ(notSeen.first().handle(), stale.handle());
    // All three messages carry "person-1", but the query stays within its own kind and finds no
    // calls.
    EXPECT_EQ(TamListEntry::withABRecordId(m_context, QStringLiteral("person-1")).size(), 3);
    EXPECT_TRUE(CallsListEntry::withABRecordId(m_context, QStringLiteral("person-1")).isEmpty());
}

TEST_F(StoreContextTest, RemovedEntriesAreDeadAndTheirIdsAreNotReused)
{
    ASSERT_TRUE(m_context.switchToFile(storePath()).ok());
    const CallsListEntry first = CallsListEntry::insert(m_context);
    const CallsListEntry last = CallsListEntry::insert(m_context);
    // The newest entry is removed on purpose: SQLite by default gives the next row the highest
    // existing id plus one, which would hand out this id again.
    ASSERT_TRUE(last.remove());
    EXPECT_FALSE(last.isAlive());
    EXPECT_FALSE(last.remove());
    const CallsListEntry next = CallsListEntry::insert(m_context);
    // With a reused id the handle of the removed entry would come alive again and point at the new
    // one.
    EXPECT_GT(next.handle().rowId, last.handle().rowId);
    EXPECT_TRUE(first.isAlive());
    Log::Capture log;
    EXPECT_FALSE(last.setName(QStringLiteral("ghost")));
    EXPECT_TRUE(log.contains(QStringLiteral("the entry was removed")));
}

TEST_F(StoreContextTest, SaveWritesToTheFileAndAFailedSaveKeepsItsChanges)
{
    ASSERT_TRUE(m_context.switchToFile(storePath()).ok());
    CallsListEntry::insert(m_context, {{ListEntryKey::uniqueId, QStringLiteral("kept")}});
    const CallsListEntry changed = CallsListEntry::insert(m_context, {{ListEntryKey::uniqueId, QStringLiteral("changed")}});
    ASSERT_TRUE(m_context.save().ok());
    EXPECT_FALSE(m_context.hasChanges());

    // Counts over a connection of its own, so it sees what is committed in the file and not what
    // m_context still holds. The result is -1 when the query fails.
    auto countOnDisk = [&](const QString &sql) {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(storePath());
        EXPECT_TRUE(reader.open());
        int count = -1;
        {
            // The query has to be gone before its connection is closed and removed, hence the
            // inner scope.
            QSqlQuery query(reader);
            if (query.exec(sql) && query.next())
                count = query.value(0).toInt();
        }
        reader.close();
        // removeDatabase expects that no QSqlDatabase object still refers to the connection, so
        // this one is emptied first.
        reader = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
        return count;
    };
    EXPECT_EQ(countOnDisk(QStringLiteral("SELECT count(*) FROM CallsListEntry")), 2);

    // Another program reading the file keeps the commit from getting its lock.
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    holder.setDatabaseName(storePath());
    ASSERT_TRUE(holder.open());
    {
        QSqlQuery hold(holder);
        // BEGIN alone takes no lock in SQLite. The SELECT takes the shared one, and the open
        // transaction keeps it until COMMIT.
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(hold.exec(QStringLiteral("SELECT count(*) FROM CallsListEntry")));
        ASSERT_TRUE(hold.next());

        CallsListEntry::insert(m_context, {{ListEntryKey::uniqueId, QStringLiteral("new")}});
        ASSERT_TRUE(changed.setName(QStringLiteral("renamed")));
        const VoidResult saved = m_context.save();
        ASSERT_FALSE(saved.ok());
        EXPECT_TRUE(saved.error().is(QVXStoreErrorDomain, QVXStoreErrorSaveFailed));
        // The insert and the rename must both stay visible and pending, or the save further down
        // would have nothing to write.
        EXPECT_TRUE(m_context.hasChanges());
        EXPECT_TRUE(CallsListEntry::withId(m_context, QStringLiteral("new")).has_value());
        EXPECT_EQ(changed.name(), QStringLiteral("renamed"));
        // Ends the read and its transaction, which frees the lock for the next save.
        hold.finish();
        ASSERT_TRUE(hold.exec(QStringLiteral("COMMIT")));
    }
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));

    ASSERT_TRUE(m_context.save().ok());
    EXPECT_FALSE(m_context.hasChanges());
    // Two entries from the first save and "new" make three; the rename adds no row.
    EXPECT_EQ(countOnDisk(QStringLiteral("SELECT count(*) FROM CallsListEntry")), 3);
    EXPECT_EQ(countOnDisk(QStringLiteral("SELECT count(*) FROM CallsListEntry WHERE name = 'renamed'")), 1);
}

TEST_F(StoreContextTest, OtherThreadsAreRefused)
{
    const CallsListEntry entry = CallsListEntry::insert(m_context, {{ListEntryKey::name, QStringLiteral("main")}});
    Log::Capture log;
    // Both start as true, so the test also fails if the thread never gets to its calls.
    bool changed = true;
    bool inserted = true;
    QThread *thread = QThread::create([&] {
        changed = m_context.setValue(entry.handle(), ListEntryKey::name, QStringLiteral("worker"));
        inserted = !m_context.insert(StoreEntity::CallsListEntry).isNull();
    });
    thread->start();
    // The results are plain bools, which may be read here only because the thread has ended.
    thread->wait();
    delete thread;
    EXPECT_FALSE(changed);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(entry.name(), QStringLiteral("main"));
    EXPECT_TRUE(log.contains(QStringLiteral("the store is used on the main thread only")));
}

TEST_F(StoreContextTest, UnknownAttributesAreRefused)
{
    Log::Capture log;
    // fileName belongs to faxes. One unknown key refuses the whole insert, which gives a null
    // handle instead of an entry without that value.
    EXPECT_TRUE(m_context.insert(StoreEntity::CallsListEntry, {{ListEntryKey::fileName, QStringLiteral("x")}}).isNull());
    const CallsListEntry entry = CallsListEntry::insert(m_context);
    EXPECT_FALSE(entry.setValue(ListEntryKey::pageCount, 3));
    EXPECT_TRUE(log.contains(QStringLiteral("CallsListEntry has no attribute fileName")));
}

} // namespace
