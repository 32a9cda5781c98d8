#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Keys of the records observedFoldersAtPath gives.
inline const QString QVXFolderObserverPathKey = QStringLiteral("PATH");
inline const QString QVXFolderObserverTargetKey = QStringLiteral("TARGET");     // QObject*
inline const QString QVXFolderObserverDescriptorKey = QStringLiteral("DESC");   // the inotify watch, while open

// Watches folders for changes of their entries (created, deleted, moved in or out,
// attributes changed) and tells a target, with the folder's path, on the event
// loop of the thread that registered the folder. A file being written does not
// fire on every block: only changes of the folder's entries count. One observer
// serves the process, with one watcher thread while any folder is watched.
//
// The target is held weakly: one that is gone gets no call and its folders are
// forgotten. It must live in the registering thread.
class QVX_FolderObserver
{
public:
    using Action = std::function<void(const QString &path)>;

    static QVX_FolderObserver &defaultObserver();
    ~QVX_FolderObserver();
    QVX_FolderObserver(const QVX_FolderObserver &) = delete;
    QVX_FolderObserver &operator=(const QVX_FolderObserver &) = delete;

    // True when the folder is now watched for the target. False for an empty
    // path, no target or action, or a path that is not an existing folder.
    // Registering a folder again for the same target replaces its action and
    // moves delivery to the calling thread.
    bool observeFolderAtPath(const QString &path, QObject *target, Action action);
    template <typename Target>
    bool observeFolderAtPath(const QString &path, Target *target, void (Target::*method)(const QString &))
    {
        return observeFolderAtPath(path, target, [target, method](const QString &folder) { (target->*method)(folder); });
    }

    void removeObservedFolderAtPath(const QString &path, QObject *target);
    // Records of the folders watched at `path` for `target`; an empty path or a
    // null target matches every one; none when both are missing.
    QList<QVariantMap> observedFoldersAtPath(const QString &path, QObject *target) const;

    bool isObserverRunning() const;

private:
    struct Record
    {
        quint64 id = 0;
        QString path;
        QPointer<QObject> target;
        Action action;
        // Lives in the registering thread: callbacks are posted to it.
        QObject *delivery = nullptr;
        int watch = -1;
    };

    QVX_FolderObserver();

    bool ensureQueueLocked();
    void startThreadLocked();
    void wakeThread();
    void watcherThread();
    bool restartQueueLocked(int error);
    void handleEventsLocked(const char *buffer, long length);
    void deliverLocked(const Record &record);
    void rewatchLocked(int watch);
    void dropRecordLocked(std::vector<Record>::iterator record);
    void forgetRecord(quint64 id);
    int addWatchLocked(const QString &path);
    bool watchInUseLocked(int watch) const;

    mutable std::mutex m_lock;
    std::vector<Record> m_records;
    quint64 m_nextId = 1;
    int m_queue = -1;  // the inotify descriptor
    int m_wake = -1;   // an eventfd that wakes the watcher thread
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};
