/*
 * Exercises JobStore, which keeps in a property list how far a fax job got, so that a later
 * attempt can go on from there. The tests write through JobStore objects, then check what these
 * read back and the raw dictionaries in the file, which hold pages, copies, users and update times
 * under a key for the job. The objects in a test share the one file at JobStore::cacheFilePath(),
 * so two of them act like two backends. BackendTestEnvironment supplies the clock, the folders and
 * the captured status lines.
 */
#include "Platform/PropertyList.h"
#include "tests/wexmurefax/BackendTestEnvironment.h"
#include "wexmurefax/JobStore.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Without a uuid the entry's key is the job id alone, which keeps the expected dictionaries short.
// The user is alice throughout; tests about other users build their own context.
FaxJobContext job(const QString &id, const QString &uuid = {})
{
    return FaxJobContext{id, uuid, QStringLiteral("alice"), QStringLiteral("Letter")};
}

QVariantMap storedRoot()
{
    const Result<QVariant> root = PropertyList::readFile(JobStore::cacheFilePath());
    // The marker keeps a missing or damaged file apart from an empty dictionary: a check that
    // storedRoot() is empty passes only if the file exists and can be parsed.
    return root.ok() ? root->toMap() : QVariantMap{{QStringLiteral("unreadable"), true}};
}

QVariantMap storedJobs() { return storedRoot().value(QVXJobStoreJobsKey).toMap(); }

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    // Masks out the file type and keeps the permission bits with set-user-ID, set-group-ID and
    // sticky.
    return info.st_mode & 07777;
}

class JobStoreTest : public ::testing::Test
{
protected:
    BackendTestEnvironment backend;
};

} // namespace

TEST_F(JobStoreTest, CountsPagesPerJobAndKeepsOtherJobs)
{
    JobStore seven(job(QStringLiteral("7")));
    JobStore eight(job(QStringLiteral("8")));
    EXPECT_EQ(seven.jobStartPage(), 0) << "no store yet";

    seven.setJobStartPage(1);
    EXPECT_EQ(storedJobs(), (QVariantMap{{QStringLiteral("7"), qint64(1)}}));
    // The update time lies in a dictionary of its own under the same key as the page. The expected
    // value is the start time less its milliseconds.
    EXPECT_EQ(storedRoot().value(QVXJobStoreUpdatedKey).toMap().value(QStringLiteral("7")).toDateTime(),
              BackendTestEnvironment::startTime().addMSecs(-123)) << "property-list dates keep whole seconds";
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: set job start page for job 7 to 1"));

    eight.setJobStartPage(4);
    seven.setJobStartPage(2);
    EXPECT_EQ(seven.jobStartPage(), 2);
    EXPECT_EQ(eight.jobStartPage(), 4);

    seven.removeJobStartPage();
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: removing job start page value for job 7"));
    EXPECT_EQ(storedJobs(), (QVariantMap{{QStringLiteral("8"), qint64(4)}}));
    EXPECT_EQ(seven.jobStartPage(), 0);

    // An empty root means that the update times went along with the pages.
    eight.removeJobStartPage();
    EXPECT_TRUE(storedRoot().isEmpty()) << "no \"Jobs\" once the last entry is gone";

    EXPECT_EQ(modeOf(Paths::faxResumeStoreFolder()), 0700u);
    EXPECT_EQ(modeOf(JobStore::cacheFilePath()), 0600u);
}

TEST_F(JobStoreTest, RemovingFromAStoreWithoutJobsLeavesTheFileAlone)
{
    ASSERT_TRUE(Paths::ensureFolder(Paths::faxResumeStoreFolder(), 0700).ok());
    // A valid store with an unrelated key and no jobs, so there is nothing for the removal to take
    // out.
    const QByteArray document = *PropertyList::serialize(QVariantMap{{QStringLiteral("Other"), qint64(3)}});
    ASSERT_TRUE(BackendTestEnvironment::write(JobStore::cacheFilePath(), document));
    struct stat before {};
    ::stat(QFile::encodeName(JobStore::cacheFilePath()).constData(), &before);

    JobStore(job(QStringLiteral("7"))).removeJobStartPage();

    struct stat after {};
    ::stat(QFile::encodeName(JobStore::cacheFilePath()).constData(), &after);
    EXPECT_EQ(BackendTestEnvironment::contents(JobStore::cacheFilePath()), document);
    // Equal contents alone would not reveal a rewrite with the same data. A new file renamed into
    // place while the old one exists has another inode number.
    EXPECT_EQ(before.st_ino, after.st_ino) << "not rewritten";
}

TEST_F(JobStoreTest, AnEntryBelongsToOneJobOfOneUser)
{
    const QString uuid = QStringLiteral("urn:uuid:6f1c2e9a-1b2c-4d5e-8f90-123456789abc");
    JobStore alices(job(QStringLiteral("7"), uuid));
    alices.setJobStartPage(3);
    // The key is the job id, a space and the uuid. The user is not part of it but is stored under
    // the same key in the users dictionary.
    EXPECT_EQ(storedJobs(), (QVariantMap{{QStringLiteral("7 ") + uuid, qint64(3)}}));
    EXPECT_EQ(storedRoot().value(QVXJobStoreUsersKey).toMap(), (QVariantMap{{QStringLiteral("7 ") + uuid, QStringLiteral("alice")}}));
    EXPECT_EQ(alices.jobStartPage(), 3);

    // Any user can read a job's uuid and give it to a job of their own: the
    // job id (CUPS's) and the user keep that job away from alice's entry.
    const FaxJobContext copiedUuid{QStringLiteral("8"), uuid, QStringLiteral("mallory"), QStringLiteral("x")};
    // This context yields the same key as alice's job, so only the stored user name tells them
    // apart. The copied uuid with job id 8 yields a different key.
    const FaxJobContext sameJobOtherUser{QStringLiteral("7"), uuid, QStringLiteral("mallory"), QStringLiteral("x")};
    for (const FaxJobContext &other : {copiedUuid, sameJobOtherUser}) {
        SCOPED_TRACE(other.jobID.toStdString());
        JobStore store(other);
        EXPECT_EQ(store.jobStartPage(), 0);
        store.removeJobStartPage();
        EXPECT_EQ(alices.jobStartPage(), 3) << "not removed by another job";
    }
    JobStore(copiedUuid).setJobStartPage(1);
    EXPECT_EQ(alices.jobStartPage(), 3) << "nor moved";
    // Clears job 8's entry again, because the check of the keys further down expects alice's
    // alone.
    JobStore(copiedUuid).removeJobStartPage();

    // Job 7 again after the spool was cleared: another job, another uuid.
    EXPECT_EQ(JobStore(job(QStringLiteral("7"), QStringLiteral("urn:uuid:other"))).jobStartPage(), 0);
    EXPECT_EQ(JobStore(job(QStringLiteral("7"))).jobStartPage(), 0);
    // The uuid alone is never a key.
    JobStore nameless(job(QString(), uuid));
    // With an empty job id nothing is stored: the page reads back as 0 and no key is added.
    nameless.setJobStartPage(5);
    EXPECT_EQ(nameless.jobStartPage(), 0);
    EXPECT_EQ(storedJobs().keys(), QStringList{QStringLiteral("7 ") + uuid});

    // Mallory's job under alice's key (a stale entry) starts afresh.
    JobStore(sameJobOtherUser).setJobStartPage(1);
    // A key has room for one owner. Once mallory's write has taken it over, the entry no longer
    // matches alice and she reads 0.
    EXPECT_EQ(JobStore(sameJobOtherUser).jobStartPage(), 1);
    EXPECT_EQ(alices.jobStartPage(), 0);
}

TEST_F(JobStoreTest, KeepsTheNameOfTheFailedAttemptsArchivedCopy)
{
    JobStore seven(job(QStringLiteral("7"), QStringLiteral("urn:uuid:7")));
    EXPECT_TRUE(seven.archivedCopy().isEmpty());
    seven.setJobStartPage(2);
    seven.setArchivedCopy(QStringLiteral("alice_7_2026.03.01_14.05.07_0301234567_Letter_U.tiff"));
    EXPECT_EQ(seven.archivedCopy(), QStringLiteral("alice_7_2026.03.01_14.05.07_0301234567_Letter_U.tiff"));
    EXPECT_EQ(seven.jobStartPage(), 2) << "the count stays";
    // Bob has the same job id and uuid and thus the same key, yet gets no name: the owner check
    // covers the archived copy as well as the page.
    EXPECT_TRUE(JobStore(FaxJobContext{QStringLiteral("7"), QStringLiteral("urn:uuid:7"), QStringLiteral("bob"), {}})
                    .archivedCopy()
                    .isEmpty());

    // One call removes page, file name and owner together, as the empty root shows.
    seven.removeJobStartPage();
    EXPECT_TRUE(seven.archivedCopy().isEmpty());
    EXPECT_TRUE(storedRoot().isEmpty());
}

TEST_F(JobStoreTest, OldEntriesExpire)
{
    JobStore stale(job(QStringLiteral("1")));
    JobStore fresh(job(QStringLiteral("2")));
    stale.setJobStartPage(4);
    // The entry is now one hour short of the expiry age and still counts. Two hours later it is
    // one hour past it. The read in between does not renew it, or it would be only two hours old
    // at the second check.
    backend.clock->advance(JobStore::ExpiryAge - std::chrono::hours(1));
    EXPECT_EQ(stale.jobStartPage(), 4);

    backend.clock->advance(std::chrono::hours(2));
    EXPECT_EQ(stale.jobStartPage(), 0);
    // Reading merely ignored the expired entry. Writing job 2 also takes job 1 out of the file,
    // with its update time.
    fresh.setJobStartPage(1);
    EXPECT_EQ(storedJobs(), (QVariantMap{{QStringLiteral("2"), qint64(1)}})) << "dropped when the store is written";
    EXPECT_EQ(storedRoot().value(QVXJobStoreUpdatedKey).toMap().keys(), QStringList{QStringLiteral("2")});
}

TEST_F(JobStoreTest, DamagedOrForeignStoresCountAsEmpty)
{
    ASSERT_TRUE(Paths::ensureFolder(Paths::faxResumeStoreFolder(), 0700).ok());
    JobStore seven(job(QStringLiteral("7")));
    // In turn: XML that breaks off, a root that is an array, a page stored as a string and a
    // negative page. Each must read as 0, not as an error or a bogus start page.
    for (const QByteArray &document :
         {QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Jobs</key>"),
          *PropertyList::serialize(QVariantList{qint64(1)}),
          *PropertyList::serialize(QVariantMap{{QVXJobStoreJobsKey, QVariantMap{{QStringLiteral("7"), QStringLiteral("9")}}}}),
          *PropertyList::serialize(QVariantMap{{QVXJobStoreJobsKey, QVariantMap{{QStringLiteral("7"), qint64(-2)}}}})}) {
        ASSERT_TRUE(BackendTestEnvironment::write(JobStore::cacheFilePath(), document));
        EXPECT_EQ(seven.jobStartPage(), 0) << document.constData();
    }
    // A damaged store must not block later writes: the valid entry takes the place of the bad one.
    seven.setJobStartPage(1);
    EXPECT_EQ(storedJobs(), (QVariantMap{{QStringLiteral("7"), qint64(1)}}));
}

TEST_F(JobStoreTest, APlantedSymlinkIsNeverFollowed)
{
    ASSERT_TRUE(Paths::ensureFolder(Paths::faxResumeStoreFolder(), 0700).ok());
    const QString elsewhere = backend.environment.path() + QStringLiteral("/elsewhere.plist");
    // The planted entry names the right job and the right user, so a wrong owner cannot be the
    // reason why page 0 is read.
    const QByteArray planted =
        *PropertyList::serialize(QVariantMap{{QVXJobStoreJobsKey, QVariantMap{{QStringLiteral("7"), qint64(5)}}},
                                             {QVXJobStoreUsersKey, QVariantMap{{QStringLiteral("7"), QStringLiteral("alice")}}}});
    ASSERT_TRUE(BackendTestEnvironment::write(elsewhere, planted));
    ASSERT_TRUE(QFile::link(elsewhere, JobStore::cacheFilePath()));

    JobStore seven(job(QStringLiteral("7")));
    EXPECT_EQ(seven.jobStartPage(), 0) << "a symlink is not read";
    // The write puts a regular file where the link was, and the link's target keeps its bytes.
    seven.setJobStartPage(1);
    EXPECT_EQ(BackendTestEnvironment::contents(elsewhere), planted) << "nor written through";
    EXPECT_FALSE(QFileInfo(JobStore::cacheFilePath()).isSymLink());
    EXPECT_EQ(seven.jobStartPage(), 1);
}

TEST_F(JobStoreTest, AFolderOthersCanWriteIsRefused)
{
    const QString folder = Paths::faxResumeStoreFolder();
    const QString elsewhere = backend.environment.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // QFile::link makes only the last path component, so the parent folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    JobStore seven(job(QStringLiteral("7")));
    seven.setJobStartPage(1);
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "not through a symlinked folder";
    EXPECT_EQ(seven.jobStartPage(), 0);

    // Removes the link itself, not the folder it points to, so that a real folder can take its
    // place.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(Paths::ensureFolder(folder, 0777).ok());
    // Drops the messages of the first refused write, so that the count of 1 below belongs to the
    // second one.
    backend.status.clear();
    seven.setJobStartPage(1);
    EXPECT_FALSE(QFileInfo::exists(JobStore::cacheFilePath())) << "not in a folder every account may write";
    EXPECT_EQ(backend.status.startingWith("DEBUG: wexmurefax: writing cache was unsuccessful, probably no write rights").size(), 1);
}

TEST_F(JobStoreTest, TwoBackendsWritingAtOnceLoseNothing)
{
    constexpr int pages = 30;
    // Each thread raises its own job from 0 to 30, but both rewrite the same file. If reading,
    // changing and writing back were not one exclusive step, one thread could write back an old
    // state and lose the other's entry or pages.
    auto sendPages = [](const QString &id) {
        JobStore store(job(id));
        for (int page = 0; page < pages; ++page)
            store.setJobStartPage(store.jobStartPage() + 1);
    };
    std::thread first(sendPages, QStringLiteral("11"));
    std::thread second(sendPages, QStringLiteral("12"));
    first.join();
    second.join();
    EXPECT_EQ(storedJobs(), (QVariantMap{{QStringLiteral("11"), qint64(pages)}, {QStringLiteral("12"), qint64(pages)}}));
}

TEST_F(JobStoreTest, KeepsTheCopyBeingSentWithItsPages)
{
    JobStore seven(job(QStringLiteral("7")));
    JobStore eight(job(QStringLiteral("8")));
    seven.setJobStartPage(2);
    EXPECT_EQ(seven.jobStartCopy(), 0);
    EXPECT_FALSE(storedRoot().contains(QVXJobStoreCopiesKey)) << "none while the first copy is sent";

    // Copies count from 0 in the store and from 1 in the status line: setJobStart(1, 0) is the
    // second copy with no page confirmed, logged as "0 of copy 2".
    seven.setJobStart(1, 0);
    eight.setJobStart(2, 3);
    // Setting only the page must leave the copy at 1; otherwise a resumed job would send the first
    // copy again.
    seven.setJobStartPage(1);  // a page of the second copy confirmed
    EXPECT_EQ(seven.jobStartCopy(), 1);
    EXPECT_EQ(seven.jobStartPage(), 1);
    EXPECT_EQ(storedRoot().value(QVXJobStoreCopiesKey).toMap(),
              (QVariantMap{{QStringLiteral("7"), qint64(1)}, {QStringLiteral("8"), qint64(2)}}));
    EXPECT_TRUE(backend.status.contains("DEBUG: wexmurefax: set job start page for job 7 to 0 of copy 2"));

    seven.removeJobStartPage();
    EXPECT_EQ(seven.jobStartCopy(), 0);
    EXPECT_EQ(storedRoot().value(QVXJobStoreCopiesKey).toMap(), (QVariantMap{{QStringLiteral("8"), qint64(2)}}));
    eight.removeJobStartPage();
    EXPECT_TRUE(storedRoot().isEmpty());
}
