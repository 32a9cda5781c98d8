/*
 * Turns inotify events on folders into queued calls of the registered actions. Registering stores
 * a record with its kernel watch and starts the watcher thread, which sleeps in poll on the
 * inotify queue and an eventfd. Events are matched to records by watch number and posted to the
 * record's delivery object, so the action runs in the thread that registered it. Methods ending in
 * Locked need m_lock held by the caller. The thread ends when stopping or when no records are
 * left; the eventfd wakes it to notice.
 */
#include "Library/TalvorenTools/FolderObserver/QVX_FolderObserver.h"

#include "Platform/Log.h"

#include <QFile>
#include <QMetaObject>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QString tag = QStringLiteral("QVX_FolderObserver");

// Changes of the folder's entries, and of the folder itself; not the writes into
// its files, which would fire on every block.
constexpr uint32_t entryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
constexpr uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF;
// With IN_ONLYDIR adding a watch fails for a path that is not a folder, which observeFolderAtPath
// reports as false.
constexpr uint32_t watchMask = entryChanges | folderGone | IN_ONLYDIR;

} // namespace

QVX_FolderObserver &QVX_FolderObserver::defaultObserver()
{
    static QVX_FolderObserver observer;
    {
        // A watcher thread that ended after a kernel error starts again here.
        std::lock_guard lock(observer.m_lock);
        if (!observer.m_running && !observer.m_records.empty() && observer.ensureQueueLocked())
            observer.startThreadLocked();
    }
    return observer;
}

QVX_FolderObserver::QVX_FolderObserver() = default;

QVX_FolderObserver::~QVX_FolderObserver()
{
    {
        std::lock_guard lock(m_lock);
        // Set before the wake, so the thread finds it on its next turn.
        m_stopping = true;
    }
    wakeThread();
    // The thread polls both descriptors, so it must have ended before they are closed.
    if (m_thread.joinable())
        m_thread.join();
    if (m_queue >= 0)
        ::close(m_queue);
    if (m_wake >= 0)
        ::close(m_wake);
}

bool QVX_FolderObserver::observeFolderAtPath(const QString &path, QObject *target, Action action)
{
    if (path.isEmpty() || !target || !action)
        return false;
    std::lock_guard lock(m_lock);
    if (!ensureQueueLocked())
        return false;
    const int watch = addWatchLocked(path);
    if (watch < 0)
        return false;

    auto existing = std::find_if(m_records.begin(), m_records.end(),
                                 [&](const Record &record) { return record.path == path && record.target == target; });
    if (existing != m_records.end()) {
        const int previous = existing->watch;
        existing->action = std::move(action);
        existing->watch = watch;
        // The record already holds its new watch, so this asks whether another record still needs
        // the old one.
        if (previous >= 0 && previous != watch && !watchInUseLocked(previous))
            ::inotify_rm_watch(m_queue, previous);
        // A QObject belongs to the thread that creates it, so a new one moves delivery to the
        // calling thread. The old one is left for its own thread's event loop to destroy.
        existing->delivery->deleteLater();
        existing->delivery = new QObject;
    } else {
        Record record;
        // Queued calls find their record by this id, since positions in the vector change as
        // records come and go.
        record.id = m_nextId++;
        record.path = path;
        record.target = target;
        record.action = std::move(action);
        record.delivery = new QObject; // in the calling thread
        record.watch = watch;
        m_records.push_back(std::move(record));
    }
    // A thread already asleep in poll needs no wake, because the new watch reports through the
    // same queue.
    startThreadLocked();
    return true;
}

void QVX_FolderObserver::removeObservedFolderAtPath(const QString &path, QObject *target)
{
    std::lock_guard lock(m_lock);
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (it->path == path && it->target == target) {
            dropRecordLocked(it);
            // Dropping a record invalidates the iterator, so the search starts over.
            it = m_records.begin();
        } else {
            ++it;
        }
    }
    if (m_records.empty())
        wakeThread();
}

QList<QVariantMap> QVX_FolderObserver::observedFoldersAtPath(const QString &path, QObject *target) const
{
    QList<QVariantMap> found;
    if (path.isEmpty() && !target)
        return found;
    std::lock_guard lock(m_lock);
    for (const Record &record : m_records) {
        if ((path.isEmpty() || record.path == path) && (!target || record.target == target)) {
            QVariantMap entry {{QVXFolderObserverPathKey, record.path},
                               {QVXFolderObserverTargetKey, QVariant::fromValue<QObject *>(record.target.data())}};
            if (record.watch >= 0)
                entry.insert(QVXFolderObserverDescriptorKey, record.watch);
            found.append(entry);
        }
    }
    return found;
}

bool QVX_FolderObserver::isObserverRunning() const
{
    std::lock_guard lock(m_lock);
    return m_running;
}

bool QVX_FolderObserver::ensureQueueLocked()
{
    // Made once and kept when the inotify queue is replaced.
    if (m_wake < 0) {
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wake < 0) {
            Log::error(tag, QStringLiteral("error on eventfd: %1").arg(errno));
            return false;
        }
    }
    if (m_queue >= 0)
        return true;
    m_queue = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_queue < 0) {
        Log::error(tag, QStringLiteral("error on inotify: %1").arg(errno));
        return false;
    }
    // Folders registered before a failure are watched again on the new queue.
    for (auto it = m_records.begin(); it != m_records.end();) {
        // Numbers from an earlier queue mean nothing on the new one. A path that can no longer be
        // watched loses its record, without a call to its target.
        it->watch = addWatchLocked(it->path);
        if (it->watch < 0) {
            dropRecordLocked(it);
            it = m_records.begin();
            continue;
        }
        ++it;
    }
    return true;
}

int QVX_FolderObserver::addWatchLocked(const QString &path)
{
    // The kernel returns the same number for a folder already watched on this queue, so several
    // records can share one watch. Gives -1 on failure.
    return ::inotify_add_watch(m_queue, QFile::encodeName(path).constData(), watchMask);
}

bool QVX_FolderObserver::watchInUseLocked(int watch) const
{
    return std::any_of(m_records.begin(), m_records.end(), [watch](const Record &record) { return record.watch == watch; });
}

void QVX_FolderObserver::dropRecordLocked(std::vector<Record>::iterator record)
{
    // The number is saved and the record erased first, so that the check below counts only the
    // other records; a shared watch must stay.
    const int watch = record->watch;
    record->delivery->deleteLater();
    m_records.erase(record);
    if (watch >= 0 && m_queue >= 0 && !watchInUseLocked(watch))
        ::inotify_rm_watch(m_queue, watch);
}

void QVX_FolderObserver::startThreadLocked()
{
    if (m_running || m_stopping)
        return;
    if (m_thread.joinable())
        m_thread.join(); // an earlier thread that has ended (it sets m_running last)
    // Set here under the lock and not by the new thread, so another registration cannot start a
    // second one before it runs.
    m_running = true;
    m_thread = std::thread([this] { watcherThread(); });
}

void QVX_FolderObserver::wakeThread()
{
    if (m_wake >= 0) {
        const uint64_t one = 1;
        // The eventfd stays readable until it is drained, so a wake sent just before the thread
        // enters poll is not lost.
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    }
}

void QVX_FolderObserver::watcherThread()
{
    // Aligned because the events are read in place as inotify_event.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        int queue = -1;
        {
            std::lock_guard lock(m_lock);
            // Deciding to end and clearing m_running happen under one lock: a new registration is
            // either seen here or finds m_running false and starts another thread.
            if (m_stopping || m_records.empty()) {
                m_running = false;
                return;
            }
            queue = m_queue;
        }
        // There is no timeout, so with a quiet queue only the eventfd gets the thread to look at
        // m_stopping and the records again.
        pollfd descriptors[2] = {{queue, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::lock_guard lock(m_lock);
            if (!restartQueueLocked(errno)) {
                m_running = false;
                return;
            }
            continue;
        }
        if (descriptors[1].revents & POLLIN) {
            uint64_t count = 0;
            // Resets the counter; left undrained, it would make every later poll return at once.
            [[maybe_unused]] const ssize_t drained = ::read(m_wake, &count, sizeof count);
        }
        if (descriptors[0].revents & (POLLERR | POLLNVAL)) {
            std::lock_guard lock(m_lock);
            if (!restartQueueLocked(EIO)) {
                m_running = false;
                return;
            }
            continue;
        }
        if (!(descriptors[0].revents & POLLIN))
            continue;
        const ssize_t length = ::read(queue, buffer, sizeof buffer);
        std::lock_guard lock(m_lock);
        if (length < 0) {
            // The queue is non-blocking, so having nothing to read is no failure and just leads
            // back to poll.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            if (!restartQueueLocked(errno)) {
                m_running = false;
                return;
            }
            continue;
        }
        handleEventsLocked(buffer, length);
    }
}

bool QVX_FolderObserver::restartQueueLocked(int error)
{
    Log::error(tag, QStringLiteral("error on inotify: %1; watching anew").arg(error));
    if (m_queue >= 0)
        ::close(m_queue);
    m_queue = -1;
    // Closing the queue ended all its watches. If no new queue can be opened, the records stay
    // with -1, observedFoldersAtPath leaves out their descriptor, and defaultObserver tries again
    // later.
    for (Record &record : m_records)
        record.watch = -1;
    if (!ensureQueueLocked())
        return false;
    // Changes may have been missed meanwhile: let every target look again.
    for (const Record &record : m_records)
        deliverLocked(record);
    return true;
}

void QVX_FolderObserver::handleEventsLocked(const char *buffer, long length)
{
    // Records whose target has been destroyed are cleared before the events are handled, which
    // also gives up watches nobody needs.
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (it->target) {
            ++it;
            continue;
        }
        dropRecordLocked(it);
        it = m_records.begin();
    }
    long offset = 0;
    while (offset + static_cast<long>(sizeof(inotify_event)) <= length) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
        // An event is a fixed header followed by len bytes of name, padding included: a 16-byte
        // header with len 16 puts the next event 32 bytes on.
        offset += static_cast<long>(sizeof(inotify_event) + event->len);
        // This event carries no folder's watch number, so it cannot be matched to a record.
        if (event->mask & IN_Q_OVERFLOW) {
            // Events were lost: every folder may have changed.
            for (const Record &record : m_records)
                deliverLocked(record);
            continue;
        }
        // Leaves out IN_IGNORED, which the kernel also sends after a watch is removed here, so
        // that removal causes no call.
        if (event->mask & (entryChanges | folderGone)) {
            for (const Record &record : m_records) {
                if (record.watch == event->wd)
                    deliverLocked(record);
            }
        }
        if (event->mask & (folderGone | IN_IGNORED | IN_UNMOUNT))
            rewatchLocked(event->wd);
    }
}

void QVX_FolderObserver::deliverLocked(const Record &record)
{
    if (!record.target)
        return;
    // The call gets copies, because the record may be gone or moved in the vector when it runs.
    // The target is tested again there, as it may be destroyed while the call waits.
    QMetaObject::invokeMethod(
        record.delivery,
        [this, id = record.id, target = record.target, action = record.action, path = record.path] {
            if (target)
                action(path);
            else
                forgetRecord(id);
        },
        Qt::QueuedConnection);
}

void QVX_FolderObserver::rewatchLocked(int watch)
{
    // A deleted folder also brings IN_IGNORED for the same number; by then its records have a new
    // watch or are gone, and the second event stops here.
    if (!watchInUseLocked(watch))
        return;
    // The folder went away (or moved): watch whatever folder now stands at the
    // path, or forget the path.
    ::inotify_rm_watch(m_queue, watch);
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (it->watch != watch) {
            ++it;
            continue;
        }
        // Each record sharing the lost watch is renewed by its own path. Those that fail are
        // erased directly, because the old watch has already been removed above.
        it->watch = addWatchLocked(it->path);
        if (it->watch < 0) {
            it->delivery->deleteLater();
            it = m_records.erase(it);
        } else {
            ++it;
        }
    }
}

// Runs in the delivery thread without the lock held, so it takes it itself. An id already removed
// is ignored.
void QVX_FolderObserver::forgetRecord(quint64 id)
{
    std::lock_guard lock(m_lock);
    const auto record = std::find_if(m_records.begin(), m_records.end(), [id](const Record &r) { return r.id == id; });
    if (record != m_records.end())
        dropRecordLocked(record);
    if (m_records.empty())
        wakeThread();
}
