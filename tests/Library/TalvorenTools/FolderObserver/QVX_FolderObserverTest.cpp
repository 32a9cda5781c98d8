/*
 * Runs the shared folder observer on real temporary folders and checks who is called, how often
 * and on which thread. A test registers a Watcher for a path, changes something on disk and runs
 * the event loop until the expected number of calls is in. To show that a change causes no call, a
 * test makes a later marker change and checks the total once the marker was reported. The observer
 * outlives each test, so registrations have to be taken back.
 */
#include "Library/TalvorenTools/FolderObserver/QVX_FolderObserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A target that counts its calls and notes the thread they came on.
class Watcher : public QObject
{
public:
    void folderChanged(const QString &path)
    {
        paths.append(path);
        threads.append(QThread::currentThread());
        // Counted last: a waiting thread that sees the new count also sees the path and thread
        // appended before it.
        calls.fetch_add(1);
    }

    QStringList paths;
    QList<QThread *> threads;
    std::atomic_int calls {0};
};

// Runs the event loop while waiting, so calls meant for this thread can be delivered. It is
// satisfied by more calls than asked for, which is why tests also compare the exact total.
bool waitForCalls(const Watcher &watcher, int count)
{
    return QTest::qWaitFor([&] { return watcher.calls.load() >= count; }, 10000);
}

void touch(const QString &path)
{
    // The file is closed when this goes out of scope. A failed assertion leaves only this helper,
    // not the calling test.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

class FolderObserverTest : public ::testing::Test
{
protected:
    // Takes both watchers off the shared observer before the fixture destroys them and the folder.
    void TearDown() override
    {
        observer.removeObservedFolderAtPath(folder.path(), &watcher);
        observer.removeObservedFolderAtPath(folder.path(), &other);
    }

    QString file(const QString &name) const { return folder.filePath(name); }

    QVX_FolderObserver &observer = QVX_FolderObserver::defaultObserver();
    QTemporaryDir folder;
    Watcher watcher;
    Watcher other;
};

TEST_F(FolderObserverTest, RefusesWhatIsNoFolder)
{
    EXPECT_FALSE(observer.observeFolderAtPath(file(QStringLiteral("missing")), &watcher, &Watcher::folderChanged));
    touch(file(QStringLiteral("plain")));
    EXPECT_FALSE(observer.observeFolderAtPath(file(QStringLiteral("plain")), &watcher, &Watcher::folderChanged));
    EXPECT_FALSE(observer.observeFolderAtPath(QString(), &watcher, &Watcher::folderChanged));
    // The folder is valid here; the missing target alone is the reason to refuse.
    EXPECT_FALSE(observer.observeFolderAtPath(folder.path(), nullptr, [](const QString &) {}));
    EXPECT_FALSE(observer.isObserverRunning());
}

TEST_F(FolderObserverTest, ReportsEntryChangesButNotEveryBlockOfASlowWrite)
{
    ASSERT_TRUE(observer.observeFolderAtPath(folder.path(), &watcher, &Watcher::folderChanged));
    EXPECT_TRUE(observer.isObserverRunning());

    QFile slow(file(QStringLiteral("fax.part")));
    ASSERT_TRUE(slow.open(QIODevice::WriteOnly)); // created: one call
    for (int block = 0; block < 20; ++block) {
        slow.write(QByteArray(4096, 'x'));
        // Pushes each block out to the file, so that there are 20 separate writes and not one at
        // close.
        slow.flush();
        QThread::msleep(5);
    }
    slow.close();
    // Events arrive in order: once the marker's call is in, the writes would have been too.
    touch(file(QStringLiteral("marker")));
    ASSERT_TRUE(waitForCalls(watcher, 2));
    // Lets surplus calls arrive before the exact check: creating fax.part and the marker make two,
    // the writes none.
    QCoreApplication::processEvents();
    EXPECT_EQ(watcher.calls.load(), 2);

    // The rename counts twice, taking the total from 2 to 4; permissions, removal and the second
    // marker bring it to 7.
    ASSERT_TRUE(QFile::rename(file(QStringLiteral("fax.part")), file(QStringLiteral("fax.tiff")))); // moved out and in
    ASSERT_TRUE(waitForCalls(watcher, 4));
    ASSERT_TRUE(QFile::setPermissions(file(QStringLiteral("fax.tiff")), QFile::ReadOwner)); // attributes
    ASSERT_TRUE(waitForCalls(watcher, 5));
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("fax.tiff"))));
    ASSERT_TRUE(waitForCalls(watcher, 6));
    touch(file(QStringLiteral("marker2")));
    ASSERT_TRUE(waitForCalls(watcher, 7));
    QCoreApplication::processEvents();
    EXPECT_EQ(watcher.calls.load(), 7);

    for (int i = 0; i < watcher.paths.size(); ++i) {
        // The path reported is the observed folder, not the entry that changed.
        EXPECT_EQ(watcher.paths.at(i), folder.path());
        EXPECT_EQ(watcher.threads.at(i), QCoreApplication::instance()->thread());
    }
}

TEST_F(FolderObserverTest, ADeletedFolderIsReportedOnceMoreAndThenForgotten)
{
    const QString watched = file(QStringLiteral("inbox"));
    ASSERT_TRUE(QDir().mkdir(watched));
    ASSERT_TRUE(observer.observeFolderAtPath(watched, &watcher, &Watcher::folderChanged));
    ASSERT_TRUE(QDir(watched).removeRecursively());
    ASSERT_TRUE(waitForCalls(watcher, 1));
    EXPECT_TRUE(observer.observedFoldersAtPath(watched, &watcher).isEmpty());
    // The deleted folder was the only one observed, so its end also stops the observer, a little
    // later and without a remove call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !observer.isObserverRunning(); }, 10000));

    ASSERT_TRUE(QDir().mkdir(watched));
    ASSERT_TRUE(observer.observeFolderAtPath(watched, &watcher, &Watcher::folderChanged));
    // Taken after observing again, so the check below needs one further call whatever came before.
    const int before = watcher.calls.load();
    touch(watched + QStringLiteral("/again"));
    ASSERT_TRUE(waitForCalls(watcher, before + 1));
    // TearDown only covers the temporary folder itself, so this subfolder must be removed here.
    observer.removeObservedFolderAtPath(watched, &watcher);
}

TEST_F(FolderObserverTest, AFolderMovedAwayIsNoLongerWatchedUnderItsPath)
{
    const QString watched = file(QStringLiteral("inbox"));
    ASSERT_TRUE(QDir().mkdir(watched));
    ASSERT_TRUE(observer.observeFolderAtPath(watched, &watcher, &Watcher::folderChanged));
    ASSERT_TRUE(QDir().rename(watched, file(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(waitForCalls(watcher, 1));
    EXPECT_TRUE(observer.observedFoldersAtPath(watched, &watcher).isEmpty());

    ASSERT_TRUE(observer.observeFolderAtPath(folder.path(), &other, &Watcher::folderChanged));
    // A watch that followed the moved folder would report this to the first watcher. The watch on
    // the parent does not, as the new file is no direct entry of it.
    touch(file(QStringLiteral("elsewhere/late")));
    touch(file(QStringLiteral("marker"))); // reported after anything the line above could cause
    ASSERT_TRUE(waitForCalls(other, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(watcher.calls.load(), 1);
}

TEST_F(FolderObserverTest, RemovingTheLastFolderEndsTheThreadAndAFreshOneStartsIt)
{
    ASSERT_TRUE(observer.observeFolderAtPath(folder.path(), &watcher, &Watcher::folderChanged));
    ASSERT_TRUE(observer.observeFolderAtPath(folder.path(), &other, &Watcher::folderChanged));
    // A null target asks for the registrations of all targets at this path.
    EXPECT_EQ(observer.observedFoldersAtPath(folder.path(), nullptr).size(), 2);

    observer.removeObservedFolderAtPath(folder.path(), &other);
    touch(file(QStringLiteral("one")));
    ASSERT_TRUE(waitForCalls(watcher, 1)) << "the other target's removal keeps the shared watch";
    EXPECT_EQ(other.calls.load(), 0);

    observer.removeObservedFolderAtPath(folder.path(), &watcher);
    // The thread ends some time after the last removal, so this has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !observer.isObserverRunning(); }, 10000));

    ASSERT_TRUE(observer.observeFolderAtPath(folder.path(), &watcher, &Watcher::folderChanged));
    EXPECT_TRUE(observer.isObserverRunning());
    touch(file(QStringLiteral("two")));
    ASSERT_TRUE(waitForCalls(watcher, 2));
}

TEST_F(FolderObserverTest, ATargetThatIsGoneGetsNoCallAndIsForgotten)
{
    // On the heap, so that it can be destroyed while its registration still stands.
    auto *doomed = new Watcher;
    ASSERT_TRUE(observer.observeFolderAtPath(folder.path(), doomed, &Watcher::folderChanged));
    ASSERT_TRUE(observer.observeFolderAtPath(folder.path(), &watcher, &Watcher::folderChanged));
    delete doomed;
    touch(file(QStringLiteral("after")));
    ASSERT_TRUE(waitForCalls(watcher, 1));
    // Only the live watcher's registration may remain. The test never removes the other one, as
    // its pointer is no longer valid.
    EXPECT_TRUE(QTest::qWaitFor([&] { return observer.observedFoldersAtPath(folder.path(), nullptr).size() == 1; }, 10000));
}

TEST_F(FolderObserverTest, CallsArriveOnTheRegisteringThread)
{
    QThread worker;
    worker.start();
    Watcher *remote = nullptr;
    // Lives on the worker thread, so functions invoked through it run there.
    QObject anchor;
    anchor.moveToThread(&worker);
    // Blocks until the worker is done, so the pointer is set and the folder observed before the
    // file is made below.
    QMetaObject::invokeMethod(&anchor, [&] {
        remote = new Watcher;
        observer.observeFolderAtPath(folder.path(), remote, &Watcher::folderChanged);
    }, Qt::BlockingQueuedConnection);

    touch(file(QStringLiteral("x")));
    ASSERT_TRUE(waitForCalls(*remote, 1));
    // Removal and deletion happen on the thread that receives the calls, so none can be running in
    // the watcher meanwhile.
    QMetaObject::invokeMethod(&anchor, [&] {
        EXPECT_EQ(remote->threads.first(), &worker);
        observer.removeObservedFolderAtPath(folder.path(), remote);
        delete remote;
    }, Qt::BlockingQueuedConnection);
    worker.quit();
    // A QThread must have finished before it is destroyed.
    worker.wait();
}

} // namespace
