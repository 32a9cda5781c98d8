#pragma once

#include "Parlovo/DataManager/QVXBackgroundTasks.h"
#include "Parlovo/DataManager/QVXDataManagerDelegate.h"
#include "Parlovo/DataManager/QVXFritzDataManagerKeys.h"
#include "Parlovo/DataManager/QVXFtpTagHandler.h"
#include "Parlovo/DataManager/QVXRefreshEntry.h"
#include "Parlovo/FTP/CurlFTP.h"
#include "Parlovo/Store/MainThreadWork.h"
#include "Parlovo/Store/StoreContext.h"
#include "Platform/Subscription.h"

#include <QHash>
#include <QObject>
#include <QRecursiveMutex>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ClockTimer;
class QVXFritzBox;

// Keeps the local store of calls, messages and faxes in step with the box.
// One per application, made and used on the main thread.
//
// It owns the store (one SQLite file per box, in memory until the box is known)
// and switches it when the box model reports a serial or a web-interface-only
// box. It refreshes the lists when the box's capabilities or answering
// machines change, 18 s after the system wakes, at once after every box
// analysis (QVXFritzBoxFirmwareFound from any sender), and hands call events
// (QVXFritzMonitorConnectionStateChanged) to the calls synchronisation.
//
// The list work plugs in here, right after the manager is made and before the
// event loop runs again (the reactions to the box's initial values are queued):
//   - each list's refresh task: refreshEntry(list).setTask(...). It runs on a
//     thread of its own while the list's flag is held; it hands every store
//     change to the main thread with runOnMainThread() and gives up when that
//     answers false (the application is quitting);
//   - handlers for the storage client's results: setFtpTagHandler();
//   - the handler of call events: setConnectionStateHandler().
// Delays and main-thread hand-overs go through performAfter() (Clock timers on
// the main thread) and performOnMainThread().
class QVXFritzDataManager : public QObject,
                            public ListOperationProtocol,
                            public DownloadOperationProtocol,
                            public DeleteOperationProtocol
{
    Q_OBJECT

public:
    enum class List { Calls, Messages, Fax, Phonebook };

    // Starts observing the box and the notifications, and the lua test on a
    // worker (until it answers, recordings go over FTP). The first fax and
    // recording downloads are marked read when QVXFirstRun is set.
    explicit QVXFritzDataManager(std::shared_ptr<QVXFritzBox> box, QObject *parent = nullptr);
    // Refuses further main-thread work (waiting tasks give up) and waits for
    // the background tasks to end.
    ~QVXFritzDataManager() override;

    std::shared_ptr<QVXFritzBox> fritzBox() const { return m_box; }

    // --- The store
    StoreContext &managedObjectContext() { return m_context; }
    // The folder of the current store file; empty while the store is in memory.
    QString persistentStorePath() const { return m_persistentStorePath; }
    // Switches to the store of the box with that serial (empty: a box without
    // serial, whose store is "parlovo Suite.sql" in "parlovo Suite" itself). The
    // same folder does nothing; a file that cannot be used is presented and the
    // current store stays. After a switch every list is refreshed. Main thread.
    void changePersistentStore(const QString &serial);
    // Saves when there are changes; a failure is presented (the changes stay).
    void saveChanges();
    // Flips `unread` of every live entry handle (EntryHandle in a QVariant) in
    // the list; anything else is skipped. Saves nothing.
    void toggleStatus(const QVariantList &entries);

    // --- Folders (0700, made when asked for, except basePath)
    // "parlovo Suite" in the user's data folder: sent faxes and the user's fax log.
    static QString basePath();
    static std::optional<QString> basePathForSentFaxes();
    // The box's folder: the current serial's, or "parlovo Suite" itself.
    std::optional<QString> perBoxFolder() const;
    std::optional<QString> basePathForReceivedFaxes() const;
    // The recordings of one answering machine; its id must be one plain name.
    std::optional<QString> basePathForReceivedMessages(const QString &tamId) const;

    // --- Refreshes
    void refreshAll();
    void refreshCalls();
    // Only when the box supportsTam.
    void refreshMessages();
    // Only when the box supportsFax.
    void refreshFax();
    void refreshPhonebook();
    QVXRefreshEntry &refreshEntry(List list);
    // An unguarded background task (deleting, exporting).
    void startTask(const QString &name, std::function<void()> task);
    bool waitForTasks(int milliseconds) const { return m_tasks.waitForAll(milliseconds); }

    // --- Plug-in points
    // The handler of a tag's high four bits (QVXFtpTagFaxListing, ...); null removes it.
    void setFtpTagHandler(int tagKind, std::shared_ptr<QVXFtpTagHandler> handler);
    // Receives the connection record of every call event, on the main thread.
    void setConnectionStateHandler(std::function<void(const QVariantMap &record)> handler);
    void setDelegate(std::shared_ptr<QVXDataManagerDelegate> delegate);
    void presentError(const QVXError &error);

    // --- Hand-overs
    // From a background task: runs `work` on the main thread and waits; false
    // (and the work never runs) once the application quits or the manager ends.
    bool runOnMainThread(const std::function<void()> &work) const { return m_mainThread.run(work); }
    // Hands work to the main thread without waiting.
    void performOnMainThread(std::function<void()> work) const { m_mainThread.post(std::move(work)); }
    // Runs `work` on the main thread `delay` from now, by a Clock timer made on
    // the main thread (so it fires even when asked for by a task that has ended).
    void performAfter(std::chrono::milliseconds delay, std::function<void()> work);

    // --- The box's storage
    // The client, on the main thread; the manager is the delegate of its requests.
    CurlFTP &curlFtp() { return m_ftp; }
    // "ftp://<box host>/<folder>/<item>" built from components; "/" for the
    // folder itself without an item. Refused (and logged) when a component of
    // the folder or the item is not one plain name.
    Result<QString> URLStringForFilePath(const QString &folderPath, const QString &item = QString()) const;

    // --- State the list work shares
    // The answering-machine configuration must be read again.
    bool tamsChanged() const { return m_tamsChanged; }
    void setTamsChanged(bool changed) { m_tamsChanged = changed; }
    // The box serves recordings through its lua page (false until the test answered).
    bool luaDownload() const { return m_luaDownload; }
    bool isLuaTestFinished() const { return m_luaTestFinished; }
    bool firstFax() const { return m_firstFax; }
    bool firstTam() const { return m_firstTam; }
    // Around merging calls and reading answering-machine metadata.
    QRecursiveMutex &listLock() { return m_listLock; }

    // --- Storage callbacks (main thread), dispatched by tag
    void directoryDidList(const ListOperation &operation, const QList<RemoteFile> &directoryList) override;
    void directoryListDidFail(const ListOperation &operation, const QVXError &error) override;
    void downloadDidFinishFile(const DownloadOperation &operation, const QVariantMap &item) override;
    void downloadDidFinish(const DownloadOperation &operation) override;
    void downloadDidFail(const DownloadOperation &operation, const QVXError &error) override;
    void deleteDidFinish(const DeleteOperation &operation) override;
    void deleteDidFail(const DeleteOperation &operation, const QVXError &error) override;

signals:
    void luaTestFinished(bool luaDownload);

private:
    void observeBox();
    void analyzeTypeChanged(int type);
    void tr064SerialChanged(const QString &serial);
    void supportsFaxChanged(bool supports);
    void supportsTamChanged(bool supports);
    void availableTAMChanged(const QVariantList &answeringMachines);
    void observeNotifications();
    void startLuaTest();
    std::shared_ptr<QVXFtpTagHandler> handlerFor(int tag) const;
    void markAllRead(StoreEntity entity);
    void applyFirstRunRule(int tag);

    const std::shared_ptr<QVXFritzBox> m_box;
    StoreContext m_context;
    QString m_persistentStorePath;
    MainThreadWork m_mainThread;
    QVXBackgroundTasks m_tasks;
    CurlFTP m_ftp;
    QVXRefreshEntry m_refreshingCalls{QStringLiteral("refresh calls")};
    QVXRefreshEntry m_refreshingMessages{QStringLiteral("refresh messages")};
    QVXRefreshEntry m_refreshingFax{QStringLiteral("refresh faxes")};
    QVXRefreshEntry m_refreshingPhonebook{QStringLiteral("refresh phonebook")};
    QHash<int, std::shared_ptr<QVXFtpTagHandler>> m_ftpHandlers;
    std::function<void(const QVariantMap &)> m_connectionStateHandler;
    std::shared_ptr<QVXDataManagerDelegate> m_delegate;
    QRecursiveMutex m_listLock;

    // The last value seen of each observed key; none before the first.
    std::optional<int> m_analyzeType;
    std::optional<QString> m_tr064Serial;
    std::optional<bool> m_supportsFax;
    std::optional<bool> m_supportsTam;
    std::optional<QVariantList> m_availableTAM;

    std::atomic<bool> m_tamsChanged{false};
    std::atomic<bool> m_luaDownload{false};
    std::atomic<bool> m_luaTestFinished{false};
    bool m_firstFax = false;
    bool m_firstTam = false;

    std::vector<Subscription> m_observers;
    std::map<quint64, std::unique_ptr<ClockTimer>> m_timers;
    quint64 m_nextTimer = 0;
};
