/*
 * Runs the FTP client against the storage service of a simulated box and compares what arrives
 * with the files that box serves. Asynchronous jobs report to a recorder, whose event list shows
 * the order of callbacks, while synchronous listings return a result directly. Callbacks are
 * delivered through the main thread's event loop, so a test has to keep that loop running while it
 * waits. The cases also fix which errors end a job, which ones only skip an item, and what happens
 * when client or delegate goes away early.
 */
#include "Parlovo/FTP/CurlFTP.h"

#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/fakebox/storage/StorageService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString faxFolder = QStringLiteral("Generic-FlashDisk-01/FRITZ/faxbox");
const QString voiceFolder = QStringLiteral("Generic-FlashDisk-01/FRITZ/voicebox");
// Has both a blank and umlauts, so it shows whether names survive listing, downloading and
// deleting unchanged.
const QString umlautFax = QStringLiteral("02.03.10_08.15_Telefax.B\u00e4ckerei M\u00fcller.pdf");
const QString numberFax = QStringLiteral("23.11.09_19.45_Telefax.0301234567.pdf");

// Records every callback, in order, with the thread it came on.
struct Recorder final : ListOperationProtocol, DownloadOperationProtocol, DeleteOperationProtocol
{
    QStringList events;
    QList<int> tags;
    QList<RemoteFile> listed;
    QList<QVariantMap> items;
    QList<QVXError> errors;
    // Set by the callback that ends a job. The callbacks for single download items leave it alone,
    // because more may follow.
    bool done = false;
    // Once true it stays true, so a single callback on a wrong thread is enough to be noticed.
    bool offMainThread = false;

    void note(const QString &event, int tag)
    {
        events.append(event);
        tags.append(tag);
        offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
    }

    void directoryDidList(const ListOperation &operation, const QList<RemoteFile> &files) override
    {
        note(QStringLiteral("listed"), operation.tag());
        listed = files;
        done = true;
    }
    void directoryListDidFail(const ListOperation &operation, const QVXError &error) override
    {
        note(QStringLiteral("listFailed"), operation.tag());
        errors.append(error);
        done = true;
    }
    void downloadDidFinishFile(const DownloadOperation &operation, const QVariantMap &item) override
    {
        note(QStringLiteral("file"), operation.tag());
        items.append(item);
    }
    void downloadDidFinish(const DownloadOperation &operation) override
    {
        note(QStringLiteral("finished"), operation.tag());
        done = true;
    }
    // Does not set `done`: a failed item is normally followed by the next item and by the final
    // callback. A job that ends on an error therefore never satisfies waitUntilDone().
    void downloadDidFail(const DownloadOperation &operation, const QVXError &error) override
    {
        note(QStringLiteral("failed"), operation.tag());
        errors.append(error);
    }
    void deleteDidFinish(const DeleteOperation &operation) override
    {
        note(QStringLiteral("deleted"), operation.tag());
        done = true;
    }
    // A delete job reports once for all its files, so a failure ends the waiting here.
    void deleteDidFail(const DeleteOperation &operation, const QVXError &error) override
    {
        note(QStringLiteral("deleteFailed"), operation.tag());
        errors.append(error);
        done = true;
    }

    // qWaitFor() keeps the event loop going, without which the callbacks could not arrive. It
    // returns false after 30 seconds.
    bool waitUntilDone() { return QTest::qWaitFor([this] { return done; }, 30000); }
};

// Starts a simulated box with its storage service for each test and directs the network targets to
// it.
class CurlFTPTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const Result<FakeBox *> started = network.addFixtureBox(QStringLiteral("basic"));
        ASSERT_TRUE(started.ok()) << qPrintable(started.error().localizedDescription());
        box = *started;
        storage = box->service<StorageService>();
        ASSERT_TRUE(storage && storage->isServing());
        // Has to happen before the first request, because the tests address the box by its usual
        // name, fritz.box.
        network.applyToNetworkTargets();
    }

    void TearDown() override
    {
        // The network targets are global, so they are put back for the tests that follow.
        NetworkTargets::reset();
        NetworkTargets::setLoopbackOnly(true);
    }

    // The path is relative to the served root and has no leading slash; an empty one gives the
    // root itself.
    static QString url(const QString &path) { return QStringLiteral("ftp://fritz.box/") + path; }
    QString servedFile(const QString &path) const { return storage->rootFolder() + QLatin1Char('/') + path; }
    // Reads the file straight from the box's disk folder as the expected content. A file that
    // cannot be opened gives an empty array.
    QByteArray servedBytes(const QString &path) const
    {
        QFile file(servedFile(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString password() const { return storage->password(); }

    // Members are destroyed in reverse order, so the client goes first and the box is still there
    // while its transfers end. The two pointers below are borrowed and not deleted here.
    FakeBoxNetwork network;
    FakeBox *box = nullptr;
    StorageService *storage = nullptr;
    CurlFTP client;
};

// The pointer leads into the caller's list and is valid only as long as that list is unchanged.
const RemoteFile *findFile(const QList<RemoteFile> &files, const QString &name)
{
    for (const RemoteFile &file : files) {
        if (file.name == name)
            return &file;
    }
    return nullptr;
}

TEST_F(CurlFTPTest, ListsAFolderOnTheMainThreadWithTheTag)
{
    Recorder recorder;
    // The slash at the end makes this a folder listing. The tag is handed back with the callback
    // so that a delegate can tell its jobs apart.
    client.listDirectory(url(faxFolder + QLatin1Char('/')), &recorder, password(), 0x10);
    ASSERT_TRUE(recorder.waitUntilDone());
    EXPECT_EQ(recorder.events, QStringList {QStringLiteral("listed")});
    EXPECT_EQ(recorder.tags, QList<int> {0x10});
    EXPECT_FALSE(recorder.offMainThread);
    ASSERT_EQ(recorder.listed.size(), 2);
    const RemoteFile *umlauts = findFile(recorder.listed, umlautFax);
    ASSERT_NE(umlauts, nullptr) << "a name with a blank and umlauts arrives unchanged";
    EXPECT_EQ(umlauts->size, static_cast<quint64>(servedBytes(faxFolder + QLatin1Char('/') + umlautFax).size()));
    EXPECT_FALSE(umlauts->isDir);
    // The entry carries the URL of the folder that was listed, not of the file itself.
    EXPECT_EQ(umlauts->URL, url(faxFolder + QLatin1Char('/')));
    EXPECT_GT(umlauts->lastModified, 0);
}

TEST_F(CurlFTPTest, ListingAFileListsItsFolderWithTheName)
{
    const Result<QList<RemoteFile>> files = client.listDirectorySynchron(url(faxFolder + QLatin1Char('/') + umlautFax), password());
    ASSERT_TRUE(files.ok()) << qPrintable(files.error().localizedDescription());
    ASSERT_EQ(files->size(), 1);
    EXPECT_EQ(files->first().name, umlautFax);
    // Without a slash at the end, the last part of the path is sent as the argument of LIST, so
    // the server does the filtering and a single entry returns.
    EXPECT_TRUE(storage->receivedCommands().contains(QStringLiteral("LIST ") + umlautFax));
}

TEST_F(CurlFTPTest, SynchronousListingOfTheRootShowsTheVolume)
{
    const Result<QList<RemoteFile>> files = client.listDirectorySynchron(url(QString()), password());
    ASSERT_TRUE(files.ok()) << qPrintable(files.error().localizedDescription());
    ASSERT_EQ(files->size(), 1);
    EXPECT_EQ(files->first().name, QStringLiteral("Generic-FlashDisk-01"));
    EXPECT_TRUE(files->first().isDir);
}

TEST_F(CurlFTPTest, LoginFailuresCarryTheUrlButNeverThePassword)
{
    const Result<QList<RemoteFile>> wrong = client.listDirectorySynchron(url(faxFolder + QLatin1Char('/')), QStringLiteral("wrong-secret"));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().domain(), QVXCurlDomain);
    EXPECT_EQ(wrong.error().code(), 67); // login denied
    // The error names the address that failed, while the password must not show up anywhere in its
    // text.
    EXPECT_EQ(wrong.error().userInfoValue(QVXUrlString).toString(), url(faxFolder + QLatin1Char('/')));
    EXPECT_FALSE(wrong.error().toString().contains(QStringLiteral("wrong-secret")));

    // Without a password the login is libcurl's anonymous one, which this box refuses.
    const Result<QList<RemoteFile>> none = client.listDirectorySynchron(url(faxFolder + QLatin1Char('/')), QString());
    ASSERT_FALSE(none.ok());
    EXPECT_TRUE(storage->receivedCommands().contains(QStringLiteral("USER anonymous")));
    // The service masks passwords in its record of commands, so this only shows that one was sent.
    EXPECT_TRUE(storage->receivedCommands().contains(QStringLiteral("PASS ****")));
}

TEST_F(CurlFTPTest, DownloadJobGoesOnAfterAFailedItem)
{
    QTemporaryDir local;
    const QString first = local.filePath(QStringLiteral("first.pdf"));
    const QString missing = local.filePath(QStringLiteral("missing.pdf"));
    // A good file, a missing one and one kept in memory: the failure stands in the middle to show
    // that the job continues after it.
    const QVariantList items = {
        QVariantMap {{QVXDownloadOpRemoteFileKey, url(faxFolder + QLatin1Char('/') + umlautFax)}, {QVXDownloadOpLocalFileKey, first}},
        QVariantMap {{QVXDownloadOpRemoteFileKey, url(faxFolder + QStringLiteral("/no-such.pdf"))}, {QVXDownloadOpLocalFileKey, missing}},
        QVariantMap {{QVXDownloadOpRemoteFileKey, url(voiceFolder + QStringLiteral("/config"))}, {QVXDownloadOpDataKey, QByteArray("prefix:")}},
    };
    Recorder recorder;
    client.downloadFiles(items, &recorder, password(), 0x20);
    ASSERT_TRUE(recorder.waitUntilDone());
    // The final callback comes even though an item failed, so it means that the job is over, not
    // that everything arrived.
    EXPECT_EQ(recorder.events, (QStringList {QStringLiteral("file"), QStringLiteral("failed"), QStringLiteral("file"), QStringLiteral("finished")}));
    EXPECT_EQ(recorder.tags, (QList<int> {0x20, 0x20, 0x20, 0x20}));

    QFile written(first);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), servedBytes(faxFolder + QLatin1Char('/') + umlautFax));

    ASSERT_EQ(recorder.errors.size(), 1);
    EXPECT_EQ(recorder.errors.first().domain(), QVXCurlDomain);
    EXPECT_EQ(recorder.errors.first().userInfoValue(QVXUrlString).toString(), url(faxFolder + QStringLiteral("/no-such.pdf")));
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("first.pdf")})
        << "a failed download leaves no file and no temporary behind";

    ASSERT_EQ(recorder.items.size(), 2);
    // Received bytes are added to the array given with the item, so "prefix:" stays in front of
    // the file's content.
    EXPECT_EQ(recorder.items.last().value(QVXDownloadOpDataKey).toByteArray(),
              QByteArray("prefix:") + servedBytes(voiceFolder + QStringLiteral("/config")));
}

TEST_F(CurlFTPTest, DownloadKeepsTheOldFileWhenTheTransferFails)
{
    QTemporaryDir local;
    const QString target = local.filePath(QStringLiteral("fax.pdf"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    Recorder recorder;
    client.downloadFiles({QVariantMap {{QVXDownloadOpRemoteFileKey, url(faxFolder + QStringLiteral("/no-such.pdf"))},
                                       {QVXDownloadOpLocalFileKey, target}}},
                         &recorder, password(), 1);
    ASSERT_TRUE(recorder.waitUntilDone());
    // The missing remote file is reported, and the job still closes with its final callback.
    EXPECT_EQ(recorder.events, (QStringList {QStringLiteral("failed"), QStringLiteral("finished")}));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // A failed transfer must neither empty nor remove the file that was there before.
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
}

TEST_F(CurlFTPTest, AnUncreatableLocalFileEndsTheJob)
{
    QTemporaryDir local;
    // The folder for the first item does not exist. The second item could succeed, so its absence
    // proves that the job stopped.
    const QVariantList items = {
        QVariantMap {{QVXDownloadOpRemoteFileKey, url(faxFolder + QLatin1Char('/') + numberFax)},
                     {QVXDownloadOpLocalFileKey, local.filePath(QStringLiteral("no/such/folder/fax.pdf"))}},
        QVariantMap {{QVXDownloadOpRemoteFileKey, url(faxFolder + QLatin1Char('/') + umlautFax)},
                     {QVXDownloadOpLocalFileKey, local.filePath(QStringLiteral("second.pdf"))}},
    };
    Recorder recorder;
    client.downloadFiles(items, &recorder, password(), 2);
    // waitUntilDone() would run into its time limit, because no final callback follows this error.
    // The first event is awaited instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.events.isEmpty(); }, 30000));
    ASSERT_TRUE(client.waitForQueue(30000));
    // With the queue finished, this delivers any callback still waiting, so a second event would
    // be seen below.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.events, QStringList {QStringLiteral("failed")});
    // The error comes from the local file system and not from curl. That is the difference from a
    // missing remote file, which only costs its own item.
    EXPECT_EQ(recorder.errors.first().domain(), QVXPOSIXErrorDomain);
    EXPECT_EQ(recorder.errors.first().code(), ENOENT);
    EXPECT_FALSE(QFile::exists(local.filePath(QStringLiteral("second.pdf"))));
}

TEST_F(CurlFTPTest, AnItemWithNowhereToWriteFails)
{
    Recorder recorder;
    // The item names neither a local file nor a data array. That fails this item only, and the job
    // still finishes.
    client.downloadFiles({QVariantMap {{QVXDownloadOpRemoteFileKey, url(voiceFolder + QStringLiteral("/config"))}}},
                         &recorder, password(), 3);
    ASSERT_TRUE(recorder.waitUntilDone());
    EXPECT_EQ(recorder.events, (QStringList {QStringLiteral("failed"), QStringLiteral("finished")}));
    EXPECT_EQ(recorder.errors.first().code(), 23); // write error
}

TEST_F(CurlFTPTest, DeletesInOrderAndNamesTheRefusedFile)
{
    // Provides a second file that can be deleted, with a blank in its name.
    QFile::copy(servedFile(faxFolder + QLatin1Char('/') + numberFax), servedFile(faxFolder + QStringLiteral("/copy b.pdf")));
    Recorder recorder;
    // The name in the middle does not exist, which shows whether the names after it are still
    // handled.
    client.deleteFiles({numberFax, QStringLiteral("gone.pdf"), QStringLiteral("copy b.pdf")}, url(faxFolder + QLatin1Char('/')),
                       &recorder, password(), 0x30);
    ASSERT_TRUE(recorder.waitUntilDone());
    EXPECT_EQ(recorder.events, QStringList {QStringLiteral("deleteFailed")});
    const QVXError &error = recorder.errors.first();
    EXPECT_EQ(error.domain(), QVXCurlDomain);
    EXPECT_EQ(error.code(), 21); // quote command refused
    EXPECT_EQ(error.userInfoValue(QVXUrlString).toString(), url(faxFolder + QLatin1Char('/')));
    // Only the refused name is listed, although the job as a whole counts as failed.
    EXPECT_EQ(error.userInfoValue(QVXFtpRefusedFilesKey).toStringList(), QStringList {QStringLiteral("gone.pdf")});
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("gone.pdf")));

    EXPECT_FALSE(QFile::exists(servedFile(faxFolder + QLatin1Char('/') + numberFax)));
    // This file came after the refused one and is gone all the same, so a refusal does not stop
    // the deletions.
    EXPECT_FALSE(QFile::exists(servedFile(faxFolder + QStringLiteral("/copy b.pdf"))));
    EXPECT_TRUE(QFile::exists(servedFile(faxFolder + QLatin1Char('/') + umlautFax)));

    QStringList deletes;
    for (const QString &command : storage->receivedCommands()) {
        if (command.startsWith(QStringLiteral("DELE ")))
            deletes.append(command);
    }
    // The names were given without a folder; each command carries the full path from the root, in
    // the order of the list.
    EXPECT_EQ(deletes, (QStringList {QStringLiteral("DELE ") + faxFolder + QLatin1Char('/') + numberFax,
                                     QStringLiteral("DELE ") + faxFolder + QStringLiteral("/gone.pdf"),
                                     QStringLiteral("DELE ") + faxFolder + QStringLiteral("/copy b.pdf")}));
}

TEST_F(CurlFTPTest, DeletingANameWithUmlautsFinishes)
{
    Recorder recorder;
    // The folder is given without a slash at the end here, and deleting works as with one.
    client.deleteFiles({umlautFax}, url(faxFolder), &recorder, password(), 0x30);
    ASSERT_TRUE(recorder.waitUntilDone());
    EXPECT_EQ(recorder.events, QStringList {QStringLiteral("deleted")});
    EXPECT_FALSE(QFile::exists(servedFile(faxFolder + QLatin1Char('/') + umlautFax)));
}

TEST_F(CurlFTPTest, LineBreaksInNamesNeverReachTheServer)
{
    // FTP commands end at a line break, so such a name sent as it stands would begin a second
    // command. It is rejected as a malformed address instead.
    const Result<QList<RemoteFile>> listed = client.listDirectorySynchron(url(faxFolder + QStringLiteral("/x\r\nDELE config")), password());
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().code(), 3); // malformed URL

    Recorder recorder;
    // Three kinds of name that are not plain names within the folder: one with a line break, one
    // leading to the parent folder and one with a subfolder.
    client.deleteFiles({QStringLiteral("a.pdf\r\nRMD faxbox"), QStringLiteral("../config"), QStringLiteral("sub/x")},
                       url(faxFolder + QLatin1Char('/')), &recorder, password(), 4);
    ASSERT_TRUE(recorder.waitUntilDone());
    // All three are reported as refused, and the loop below checks that no delete command was sent
    // for them.
    EXPECT_EQ(recorder.errors.first().userInfoValue(QVXFtpRefusedFilesKey).toStringList().size(), 3);
    for (const QString &command : storage->receivedCommands())
        EXPECT_FALSE(command.startsWith(QStringLiteral("DELE")) || command.startsWith(QStringLiteral("RMD"))) << qPrintable(command);
}

TEST_F(CurlFTPTest, ListingsAndDownloadsIntoMemoryHaveAnUpperBound)
{
    // Only the two size limits are changed; the other settings keep their defaults.
    FtpTransferSettings small;
    small.maxListingBytes = 64;
    small.maxDataBytes = 8;
    client.setTransferSettings(small);

    const Result<QList<RemoteFile>> listed = client.listDirectorySynchron(url(faxFolder + QLatin1Char('/')), password());
    ASSERT_FALSE(listed.ok()) << "the two files' lines are longer than 64 bytes";
    EXPECT_EQ(listed.error().code(), 63);  // maximum file size exceeded
    EXPECT_TRUE(listed.error().localizedDescription().contains(QStringLiteral("the listing is larger than 64 bytes")));

    QTemporaryDir local;
    const QString config = url(voiceFolder + QStringLiteral("/config"));
    // The test makes sense only if the served file is longer than the limit of 8 bytes.
    ASSERT_GT(servedBytes(voiceFolder + QStringLiteral("/config")).size(), 8);
    // The same file is fetched twice. The first item has a data array, and even an empty one means
    // a download into memory, while the second goes to a local file.
    const QVariantList items = {
        QVariantMap {{QVXDownloadOpRemoteFileKey, config}, {QVXDownloadOpDataKey, QByteArray()}},
        QVariantMap {{QVXDownloadOpRemoteFileKey, config}, {QVXDownloadOpLocalFileKey, local.filePath(QStringLiteral("config"))}},
    };
    Recorder recorder;
    client.downloadFiles(items, &recorder, password(), 7);
    ASSERT_TRUE(recorder.waitUntilDone());
    EXPECT_EQ(recorder.events, (QStringList {QStringLiteral("failed"), QStringLiteral("file"), QStringLiteral("finished")}))
        << "a download into a file has no such bound";
    ASSERT_EQ(recorder.errors.size(), 1);
    EXPECT_EQ(recorder.errors.first().code(), 63);
    EXPECT_TRUE(recorder.errors.first().localizedDescription().contains(QStringLiteral("larger than the 8 bytes")));
    QFile written(local.filePath(QStringLiteral("config")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), servedBytes(voiceFolder + QStringLiteral("/config")));
}

TEST_F(CurlFTPTest, AStalledServerTimesOut)
{
    // Limits of two seconds and one second make the transfer give up well within the 30 seconds
    // that waitUntilDone() allows.
    client.setTransferSettings({std::chrono::seconds(2), std::chrono::seconds(1)});
    storage->setStalled(true);
    Recorder recorder;
    client.listDirectory(url(faxFolder + QLatin1Char('/')), &recorder, password(), 5);
    ASSERT_TRUE(recorder.waitUntilDone());
    ASSERT_EQ(recorder.events, QStringList {QStringLiteral("listFailed")});
    EXPECT_EQ(recorder.errors.first().code(), 28); // timed out
}

TEST_F(CurlFTPTest, DestroyingTheClientEndsAStalledTransfer)
{
    storage->setStalled(true);
    Recorder recorder;
    {
        CurlFTP stalled;
        stalled.listDirectory(url(faxFolder + QLatin1Char('/')), &recorder, password(), 6);
        // A received command shows that the transfer is really under way. Otherwise the client
        // might be destroyed before it had connected.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !storage->receivedCommands().isEmpty(); }, 30000));
    }
    // The client was destroyed at the end of the block above, with the server still stalled. Any
    // callback it had left in the event queue would be delivered here, to a recorder that still
    // exists.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.events.isEmpty()) << "callbacks of a client that is gone are dropped";
}

TEST_F(CurlFTPTest, ADelegateThatGoesAwayGetsNoCallbacks)
{
    auto recorder = std::make_unique<Recorder>();
    client.listDirectory(url(faxFolder + QLatin1Char('/')), recorder.get(), password(), 7);
    // The transfer is finished at this point, but its callback is still to be delivered by the
    // main thread's event loop. Freeing the recorder before that loop runs creates the case under
    // test.
    ASSERT_TRUE(client.waitForQueue(30000));
    recorder.reset();
    QCoreApplication::processEvents(); // the pending callback must not touch the freed delegate
    // There is no value to compare: the test passes if delivering events did not crash.
    SUCCEED();
}

} // namespace
