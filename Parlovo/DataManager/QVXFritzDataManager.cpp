/*
 * Turns what the box model and the notifications report into store switches and list refreshes,
 * and passes storage results on to the plugged-in handlers. Changes of the box reach the main
 * thread as queued calls, are compared with the last value seen, and then switch the store or
 * request a refresh. Refresh tasks run on worker threads and come back through m_mainThread, while
 * the store, the timers and the handlers stay on the main thread. Results of FTP requests find
 * their handler by the high bits of the tag, and finished downloads also drive the first-run rule
 * and a save.
 */
#include "Parlovo/DataManager/QVXFritzDataManager.h"

#include "Parlovo/DataManager/QVXLuaDownloadTest.h"
#include "Parlovo/FTP/DeleteOperation.h"
#include "Parlovo/FTP/DownloadOperation.h"
#include "Parlovo/FTP/FtpUrl.h"
#include "Parlovo/FTP/ListOperation.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreErrors.h"
#include "Parlovo/Store/StoreQueries.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QThread>

using namespace std::chrono_literals;

namespace {

const QString storeFileName = QStringLiteral("parlovo Suite.sql");
constexpr auto wakeDelay = 18s;

// Gives the path back only when the folder exists with owner-only access. A failure is logged
// here, so callers just pass the empty result on.
std::optional<QString> privateFolder(const QString &path)
{
    if (const VoidResult made = Paths::ensureFolder(path, 0700); !made.ok()) {
        Log::error(QVXFritzDataManagerLogTag, made.error().localizedDescription());
        return std::nullopt;
    }
    return path;
}

} // namespace

QVXFritzDataManager::QVXFritzDataManager(std::shared_ptr<QVXFritzBox> box, QObject *parent)
    : QObject(parent)
    , m_box(std::move(box))
{
    // The lambda goes through presentError(), which looks up the delegate at the time of the
    // error, so a delegate set later still gets the store's errors.
    m_context.setErrorPresenter([this](const QVXError &error) { presentError(error); });
    // refreshAll() requests the phonebook too, so its entry starts with a task that does nothing
    // until refreshEntry() is used to set another.
    m_refreshingPhonebook.setTask([] {});
    observeBox();
    observeNotifications();
    // Both flags start from the one setting but are cleared separately, each by the first finished
    // download of its kind.
    m_firstFax = m_firstTam = UserDefaults::standard()->boolValue(QVXFirstRunKey);
    startLuaTest();
}

QVXFritzDataManager::~QVXFritzDataManager()
{
    // The order matters. A worker may be blocked in runOnMainThread() while this thread is about
    // to block in waitForAll(), so closing first makes it give up instead of deadlocking.
    // Observers and timers go next so that they start nothing new. The wait has no time limit
    // because the tasks use this object.
    m_mainThread.close();
    m_observers.clear();
    m_timers.clear();
    m_tasks.waitForAll(-1);
}

// --- The box observer

void QVXFritzDataManager::observeBox()
{
    QVXFritzBox *box = m_box.get();
    // Queued also on the main thread: every reaction comes after the caller's
    // work, and after the list work was plugged in for the initial values.
    connect(box, &QVXFritzBox::analyzeTypeChanged, this, &QVXFritzDataManager::analyzeTypeChanged, Qt::QueuedConnection);
    connect(box, &QVXFritzBox::tr064SerialChanged, this, &QVXFritzDataManager::tr064SerialChanged, Qt::QueuedConnection);
    connect(box, &QVXFritzBox::supportsFaxChanged, this, &QVXFritzDataManager::supportsFaxChanged, Qt::QueuedConnection);
    connect(box, &QVXFritzBox::supportsTamChanged, this, &QVXFritzDataManager::supportsTamChanged, Qt::QueuedConnection);
    connect(box, &QVXFritzBox::availableTAMChanged, this, &QVXFritzDataManager::availableTAMChanged,
            Qt::QueuedConnection);
    // The signals tell only of changes, so the current values are sent once through the same
    // methods. They are read when the queued call runs, not now. The remembered values start out
    // empty, so even a first false or 0 counts as a change.
    QMetaObject::invokeMethod(
        this,
        [this] {
            analyzeTypeChanged(m_box->analyzeType());
            tr064SerialChanged(m_box->tr064Serial());
            supportsFaxChanged(m_box->supportsFax());
            supportsTamChanged(m_box->supportsTam());
            availableTAMChanged(m_box->availableTAM());
        },
        Qt::QueuedConnection);
}

void QVXFritzDataManager::analyzeTypeChanged(int type)
{
    if (m_analyzeType == type)
        return;
    m_analyzeType = type;
    // Only a web-interface box picks its store here, the one without a serial; for other types the
    // store follows from tr064SerialChanged().
    if (type == QVXFritzBoxAnalyzeTypeWebInterface)
        changePersistentStore(QString());
}

void QVXFritzDataManager::tr064SerialChanged(const QString &serial)
{
    // The box model's empty serial is "none": it gives no store to switch to.
    if (serial.isEmpty()) {
        // Forgetting the serial makes its return count as a change. For the serials A, empty, A
        // the second A calls changePersistentStore() again, which returns early if A's folder is
        // still the current one.
        m_tr064Serial.reset();
        return;
    }
    if (m_tr064Serial == serial)
        return;
    m_tr064Serial = serial;
    changePersistentStore(serial);
}

void QVXFritzDataManager::supportsFaxChanged(bool supports)
{
    if (m_supportsFax == supports)
        return;
    m_supportsFax = supports;
    // A change to false starts nothing, as refreshFax() asks the box again before it requests a
    // refresh.
    refreshFax();
}

void QVXFritzDataManager::supportsTamChanged(bool supports)
{
    if (m_supportsTam == supports)
        return;
    m_supportsTam = supports;
    refreshMessages();
}

void QVXFritzDataManager::availableTAMChanged(const QVariantList &answeringMachines)
{
    if (m_availableTAM == answeringMachines)
        return;
    m_availableTAM = answeringMachines;
    // Raised before the refresh is requested, so the worker already sees it. If the box has no
    // answering machine support, no refresh starts and the flag stays up for a later one.
    m_tamsChanged = true;
    refreshMessages();
}

// --- Notifications

void QVXFritzDataManager::observeNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(QVXWorkspaceDidWakeNotification, nullptr, [this](const Notification &) {
        performAfter(wakeDelay, [this] { refreshAll(); });
    }));
    // Every analysis posts it, the probe's throw-away models too, on their threads.
    m_observers.push_back(center.addObserver(QVXFritzBoxFirmwareFoundNotification, nullptr, [this](const Notification &) {
        QMetaObject::invokeMethod(this, [this] { refreshAll(); }, Qt::QueuedConnection);
    }));
    m_observers.push_back(center.addObserver(
        QVXFritzMonitorConnectionStateChangedNotification, nullptr, [this](const Notification &notification) {
            // The record is copied because the queued call runs after the notification has gone
            // out of scope.
            const QVariantMap record = notification.userInfo;
            QMetaObject::invokeMethod(
                this,
                [this, record] {
                    // Checked on delivery, so an event posted before the handler was set still
                    // reaches it if the handler is there by then.
                    if (m_connectionStateHandler)
                        m_connectionStateHandler(record);
                },
                Qt::QueuedConnection);
        }));
}

void QVXFritzDataManager::startLuaTest()
{
    m_tasks.start(QStringLiteral("lua test"), [this] {
        const bool serves = QVXLuaDownloadTest::run(*m_box);
        // The result is stored before the finished flag, so a thread that sees isLuaTestFinished()
        // true also reads the right luaDownload().
        m_luaDownload = serves;
        m_luaTestFinished = true;
        // Posted rather than run, so the worker ends without waiting for the main thread.
        m_mainThread.post([this, serves] { emit luaTestFinished(serves); });
    });
}

// --- The store

void QVXFritzDataManager::changePersistentStore(const QString &serial)
{
    const std::optional<QString> folder = QVXFritzBox::applicationSupportFolderForSerial(serial);
    if (!folder) {
        presentError(storeError(QVXStoreErrorCannotOpen, serial.isEmpty() ? Paths::applicationSupportFolder() : serial));
        return;
    }
    // Different serials are compared by the folder they lead to, which spares a reopening and four
    // refreshes when the store is already the right one.
    if (*folder == m_persistentStorePath)
        return;
    if (const VoidResult switched = m_context.switchToFile(*folder + QLatin1Char('/') + storeFileName); !switched.ok()) {
        presentError(switched.error());
        return;
    }
    // Set only after the switch has worked, so the path names the store in use and another call
    // for a folder that failed tries again.
    m_persistentStorePath = *folder;
    refreshAll();
}

void QVXFritzDataManager::saveChanges()
{
    if (!m_context.hasChanges())
        return;
    if (const VoidResult saved = m_context.save(); !saved.ok())
        presentError(saved.error());
}

void QVXFritzDataManager::toggleStatus(const QVariantList &entries)
{
    for (const QVariant &value : entries) {
        // A variant of another type would yield a default handle instead of an error, so the type
        // is checked first.
        if (value.metaType() != QMetaType::fromType<EntryHandle>())
            continue;
        const ListEntry entry(&m_context, value.value<EntryHandle>());
        // The caller's handle can outlast its entry, for example when a refresh has deleted it
        // meanwhile.
        if (entry.isAlive())
            entry.setUnread(!entry.unread());
    }
}

// --- Folders

QString QVXFritzDataManager::basePath()
{
    return Paths::applicationSupportFolder();
}

std::optional<QString> QVXFritzDataManager::basePathForSentFaxes()
{
    return privateFolder(basePath() + QStringLiteral("/Sent Faxes"));
}

std::optional<QString> QVXFritzDataManager::perBoxFolder() const
{
    // Asks the box for its serial instead of using m_persistentStorePath, so the answer does not
    // depend on whether a store could be opened.
    return QVXFritzBox::applicationSupportFolderForSerial(m_box->tr064Serial());
}

std::optional<QString> QVXFritzDataManager::basePathForReceivedFaxes() const
{
    const std::optional<QString> box = perBoxFolder();
    return box ? privateFolder(*box + QStringLiteral("/Faxes")) : std::nullopt;
}

std::optional<QString> QVXFritzDataManager::basePathForReceivedMessages(const QString &tamId) const
{
    // The id becomes part of a path, and one like "../x" would lead out of the "TAM Messages"
    // folder.
    if (!Paths::isPlainComponent(tamId)) {
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("answering machine id '%1' is not one plain name")
                                                  .arg(Log::excerpt(tamId, 40)));
        return std::nullopt;
    }
    const std::optional<QString> box = perBoxFolder();
    return box ? privateFolder(*box + QStringLiteral("/TAM Messages/") + tamId) : std::nullopt;
}

// --- Refreshes

void QVXFritzDataManager::refreshAll()
{
    refreshCalls();
    refreshMessages();
    refreshFax();
    refreshPhonebook();
}

void QVXFritzDataManager::refreshCalls()
{
    m_refreshingCalls.request(m_tasks);
}

void QVXFritzDataManager::refreshMessages()
{
    if (m_box->supportsTam())
        m_refreshingMessages.request(m_tasks);
}

void QVXFritzDataManager::refreshFax()
{
    if (m_box->supportsFax())
        m_refreshingFax.request(m_tasks);
}

void QVXFritzDataManager::refreshPhonebook()
{
    m_refreshingPhonebook.request(m_tasks);
}

// Phonebook leaves the switch by break, so the last return serves it and gives the function a
// result on every path.
QVXRefreshEntry &QVXFritzDataManager::refreshEntry(List list)
{
    switch (list) {
    case List::Calls:
        return m_refreshingCalls;
    case List::Messages:
        return m_refreshingMessages;
    case List::Fax:
        return m_refreshingFax;
    case List::Phonebook:
        break;
    }
    return m_refreshingPhonebook;
}

void QVXFritzDataManager::startTask(const QString &name, std::function<void()> task)
{
    m_tasks.start(name, std::move(task));
}

// --- Plug-in points and hand-overs

void QVXFritzDataManager::setFtpTagHandler(int tagKind, std::shared_ptr<QVXFtpTagHandler> handler)
{
    // The key is masked, so a handler set with 0x53 is stored under 0x50 and serves the metadata
    // of all sixteen machine indexes.
    if (handler)
        m_ftpHandlers.insert(qvxFtpTagKind(tagKind), std::move(handler));
    else
        m_ftpHandlers.remove(qvxFtpTagKind(tagKind));
}

std::shared_ptr<QVXFtpTagHandler> QVXFritzDataManager::handlerFor(int tag) const
{
    // Gives null for a kind without a handler, and the callbacks then skip the dispatch. The
    // returned shared pointer keeps a handler alive through its callback even if it unregisters
    // itself there.
    return m_ftpHandlers.value(qvxFtpTagKind(tag));
}

void QVXFritzDataManager::setConnectionStateHandler(std::function<void(const QVariantMap &)> handler)
{
    m_connectionStateHandler = std::move(handler);
}

void QVXFritzDataManager::setDelegate(std::shared_ptr<QVXDataManagerDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void QVXFritzDataManager::presentError(const QVXError &error)
{
    if (m_delegate)
        m_delegate->presentError(error);
    else
        QVXDataManagerDelegate().presentError(error);
}

void QVXFritzDataManager::performAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    // Off the main thread the request is handed over and comes back in here, so m_timers and
    // m_nextTimer need no lock. The delay starts counting only once the main thread takes it up.
    if (QThread::currentThread() != thread()) {
        m_mainThread.post([this, delay, work = std::move(work)] { performAfter(delay, work); });
        return;
    }
    // The callback knows its timer by number, as the timer object does not exist yet when the
    // lambda is made.
    const quint64 id = ++m_nextTimer;
    std::unique_ptr<ClockTimer> timer = Clock::current()->createTimer([this, id, work] {
        // The timer cannot end itself inside its own callback.
        QMetaObject::invokeMethod(this, [this, id] { m_timers.erase(id); }, Qt::QueuedConnection);
        work();
    });
    timer->start(delay, false);
    // The timer must be kept here or it would be destroyed on return. Since the erase is queued,
    // it finds this entry even when the delay is zero.
    m_timers.emplace(id, std::move(timer));
}

// --- The box's storage

Result<QString> QVXFritzDataManager::URLStringForFilePath(const QString &folderPath, const QString &item) const
{
    // Empty parts are dropped, so "/a//b/" gives a and b. The item is not split: a slash in it
    // stays inside one component and gets the address refused.
    QStringList components = folderPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!item.isEmpty())
        components.append(item);
    const Result<FtpUrl> url = FtpUrl::fromComponents(m_box->boxHTTPHostName(), components, item.isEmpty());
    if (!url.ok()) {
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("FTP address refused: %1").arg(url.error().localizedDescription()));
        return url.error();
    }
    return url->toString();
}

void QVXFritzDataManager::directoryDidList(const ListOperation &operation, const QList<RemoteFile> &directoryList)
{
    if (const std::shared_ptr<QVXFtpTagHandler> handler = handlerFor(operation.tag()))
        handler->directoryDidList(operation, directoryList);
}

void QVXFritzDataManager::directoryListDidFail(const ListOperation &operation, const QVXError &error)
{
    Log::error(QVXFritzDataManagerLogTag, QStringLiteral("Listing ERROR: %1").arg(error.localizedDescription()));
    if (const std::shared_ptr<QVXFtpTagHandler> handler = handlerFor(operation.tag()))
        handler->directoryListDidFail(operation, error);
}

void QVXFritzDataManager::downloadDidFinishFile(const DownloadOperation &operation, const QVariantMap &item)
{
    // The low four bits go along as the index: tag 0x53 reaches the 0x50 handler with index 3,
    // while a plain 0x60 gives 0.
    if (const std::shared_ptr<QVXFtpTagHandler> handler = handlerFor(operation.tag()))
        handler->downloadDidFinishFile(operation, item, qvxFtpTagIndex(operation.tag()));
}

void QVXFritzDataManager::downloadDidFail(const DownloadOperation &operation, const QVXError &error)
{
    const int kind = qvxFtpTagKind(operation.tag());
    // A failed configuration download is not logged here; it takes the fallback below instead.
    if (kind == QVXFtpTagFaxDownload || kind == QVXFtpTagTamMeta || kind == QVXFtpTagTamRecording)
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("downloadDidFail ERROR: %1").arg(error.localizedDescription()));
    if (const std::shared_ptr<QVXFtpTagHandler> handler = handlerFor(operation.tag()))
        handler->downloadDidFail(operation, error, qvxFtpTagIndex(operation.tag()));
    if (kind == QVXFtpTagTamConfig) {
        // Without the configuration the next refresh reads the metadata.
        m_tamsChanged = false;
        // Going through a timer lets this callback return to the storage client before the refresh
        // is requested.
        performAfter(0ms, [this] { refreshMessages(); });
    }
}

void QVXFritzDataManager::downloadDidFinish(const DownloadOperation &operation)
{
    if (const std::shared_ptr<QVXFtpTagHandler> handler = handlerFor(operation.tag()))
        handler->downloadDidFinish(operation, qvxFtpTagIndex(operation.tag()));
    // Runs after the handler, so entries the handler adds during its call are there to be marked
    // read and saved.
    applyFirstRunRule(operation.tag());
}

void QVXFritzDataManager::applyFirstRunRule(int tag)
{
    const int kind = qvxFtpTagKind(tag);
    if (kind == QVXFtpTagFaxDownload) {
        // Every finished fax download releases the fax list's refresh entry, on a first run or
        // not.
        m_refreshingFax.clear();
        if (m_firstFax) {
            markAllRead(StoreEntity::FaxListEntry);
            m_firstFax = false;
        }
    } else if (kind == QVXFtpTagTamRecording && m_firstTam) {
        markAllRead(StoreEntity::TamListEntry);
        m_firstTam = false;
    }
    const std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
    // The setting is switched off only when both kinds have finished a download. With faxes done
    // and recordings still to come it stays on, and a restart sets both flags again.
    if (defaults->boolValue(QVXFirstRunKey) && !m_firstFax && !m_firstTam)
        defaults->setValue(QVXFirstRunKey, false);
    // Reached for every tag, so changes a handler left in the context are written too, not only
    // the read marks.
    saveChanges();
}

// Changes the entries in the context only; applyFirstRunRule() saves them. When the fetch fails,
// no entry is touched.
void QVXFritzDataManager::markAllRead(StoreEntity entity)
{
    const Result<QList<EntryHandle>> all = m_context.fetch(StoreQueries::allEntriesOf(entity));
    if (!all.ok()) {
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("Error fetching %1: %2")
                                                  .arg(StoreEntities::name(entity), all.error().localizedDescription()));
        return;
    }
    for (const EntryHandle &entry : *all)
        m_context.setValue(entry, ListEntryKey::unread, false);
}

void QVXFritzDataManager::deleteDidFinish(const DeleteOperation &operation)
{
    if (const std::shared_ptr<QVXFtpTagHandler> handler = handlerFor(operation.tag()))
        handler->deleteDidFinish(operation);
    if (qvxFtpTagKind(operation.tag()) == QVXFtpTagFaxDelete)
        refreshFax();
}

void QVXFritzDataManager::deleteDidFail(const DeleteOperation &operation, const QVXError &error)
{
    Log::error(QVXFritzDataManagerLogTag, QStringLiteral("deleteDidFail ERROR: %1").arg(error.localizedDescription()));
    if (const std::shared_ptr<QVXFtpTagHandler> handler = handlerFor(operation.tag()))
        handler->deleteDidFail(operation, error);
    // A failed deletion refreshes as well, so the fax list is brought in line with what the box
    // still holds.
    if (qvxFtpTagKind(operation.tag()) == QVXFtpTagFaxDelete)
        refreshFax();
}
