/*
 * Keeps the local message list in step with the answering machines on the box's storage, and
 * deletes messages there. A refresh finds the folder, reads "config" if the machines changed, then
 * each machine's metadata; the tag handler brings the results back, analyzeMeta merges them into
 * the store, and the recordings wanted are downloaded and decoded. A deletion runs in the
 * background: it requests the metadata anew, waits for it, derives the box's numbers and sends
 * them over CAPI. Both paths share m_readings under m_readingsLock, and the deletion hands its
 * store work to the main thread.
 */
#include "Parlovo/TamSync/QVXTamSynchronisation.h"

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/FTP/DownloadOperation.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/ListEntryLookup.h"
#include "Parlovo/TAM/QVXRecordingDecoder.h"
#include "Parlovo/TamSync/QVXTamLuaRecordings.h"
#include "Parlovo/TamSync/QVXTamMessageNames.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Platform/Log.h"

#include <QFile>
#include <QPointer>

#include <cstdio>
#include <cstdlib>

namespace {

// Marks the metadata jobs of a deletion's reading.
const QString readingKey = QStringLiteral("QVXTamReading");
// Links the two paths of a recording: the download goes to the WAV's path without this suffix, and
// appending it again gives the key used in m_fetching.
const QString wavSuffix = QStringLiteral(".wav");

// The machine's index: "TAMIDValue" (TR-064), else the number "TAMID" names.
std::optional<int> machineIndex(const QVariantMap &machine)
{
    // A value that does not convert leaves ok false and the machine is skipped. If "TAMIDValue" is
    // present but unusable, "TAMID" is not tried instead.
    bool ok = false;
    const int index = machine.contains(QVXFritzBoxTAMIDValueKey)
                          ? machine.value(QVXFritzBoxTAMIDValueKey).toInt(&ok)
                          : machine.value(QVXFritzBoxTAMIDKey).toString().toInt(&ok);
    if (!ok || index < 0)
        return std::nullopt;
    return index;
}

QString resultText(QVXTAMDeleteResult result)
{
    switch (result) {
    case QVXTAMDeleteResult::Confirmed:
        return QStringLiteral("confirmed");
    case QVXTAMDeleteResult::NotConfirmed:
        return QStringLiteral("the box did not confirm it");
    case QVXTAMDeleteResult::Refused:
        return QStringLiteral("its number cannot be sent to the box");
    case QVXTAMDeleteResult::NoConnection:
        break;
    }
    return QStringLiteral("no CAPI connection to the box");
}


// Decodes into the error stream's text, which goes to the log: the application has no terminal.
int decodeRecording(const QString &raw, const QString &wav)
{
    // open_memstream allocates the buffer itself and keeps both variables up to date only on a
    // flush or close. So the stream is closed before the text is read, and the buffer goes back
    // with free. If the stream could not be opened, text stays null and size 0, which gives an
    // empty message.
    char *text = nullptr;
    size_t size = 0;
    std::FILE *errors = ::open_memstream(&text, &size);
    const int result = speexdec_simple(raw, wav, errors);
    if (errors)
        std::fclose(errors);
    const QString said = QString::fromLocal8Bit(text, qsizetype(size)).trimmed();
    std::free(text);
    if (!said.isEmpty())
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("decoding %1: %2").arg(raw, Log::escaped(said, 400)));
    return result;
}

} // namespace

// --- Storage results of the tags this synchronisation owns

class QVXTamSynchronisation::TagHandler final : public QVXFtpTagHandler
{
public:
    explicit TagHandler(QVXTamSynchronisation &sync) : m_sync(sync) {}

    // Called per file; for metadata, `index` is the machine whose number the job's tag carries.
    void downloadDidFinishFile(const DownloadOperation &operation, const QVariantMap &item, int index) override
    {
        switch (qvxFtpTagKind(operation.tag())) {
        case QVXFtpTagTamConfig:
            m_sync.configDownloaded(item.value(QVXDownloadOpDataKey).toByteArray());
            break;
        case QVXFtpTagTamMeta:
            m_sync.metadataArrived(item, index);
            break;
        case QVXFtpTagTamRecording:
            m_sync.recordingDownloaded(item);
            break;
        default:
            break;
        }
    }
    // The end of a metadata job is what takes its machine out of a reading's pending set; the file
    // itself has been handled by downloadDidFinishFile.
    void downloadDidFinish(const DownloadOperation &operation, int index) override
    {
        if (qvxFtpTagKind(operation.tag()) == QVXFtpTagTamMeta)
            m_sync.metadataJobReported(operation.filesToDownload(), index, false);
        else if (qvxFtpTagKind(operation.tag()) == QVXFtpTagTamRecording)
            m_sync.recordingJobEnded(operation.filesToDownload());
    }
    // A failure only marks the machine as failed and does not end the wait for it; that takes the
    // report of the job's end. Recordings need nothing here, as the end of their job releases
    // their paths.
    void downloadDidFail(const DownloadOperation &operation, const QVXError &, int index) override
    {
        if (qvxFtpTagKind(operation.tag()) == QVXFtpTagTamMeta)
            m_sync.metadataJobReported(operation.filesToDownload(), index, true);
    }

private:
    // A plain reference, valid because the destructor takes the handler out of the manager for all
    // three tags.
    QVXTamSynchronisation &m_sync;
};

// A deletion's reading of every machine's metadata.
struct QVXTamSynchronisation::FreshReading
{
    QList<int> requested;  // the machines asked for
    QSet<int> pending;     // machines whose job has not ended yet
    QSet<int> failed;      // machines whose metadata did not arrive
    // Filled by metadataArrived, by machine index. Like the sets above, it is changed only under
    // m_readingsLock.
    std::map<int, QVXTamMetadata::Reading> machines;
};

// --- The synchronisation

const QVXStorageFolderPair QVXTamSynchronisation::folders{QStringLiteral("FRITZ/voicebox"), QStringLiteral("avm_tam")};

// The test the folder search applies to a listing: a directory "rec" together with a file "config"
// or "meta...". A directory named "config" does not count.
bool QVXTamSynchronisation::qualifies(const QList<RemoteFile> &listing)
{
    bool recordings = false;
    bool data = false;
    for (const RemoteFile &file : listing) {
        if (file.isDir)
            recordings = recordings || file.name == QLatin1String("rec");
        else
            data = data || file.name == QLatin1String("config") || file.name.startsWith(QLatin1String("meta"));
    }
    return recordings && data;
}

QVXTamSynchronisation::QVXTamSynchronisation(QVXFritzDataManager &manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_search(manager, folders, qualifies)
    , m_handler(std::make_shared<TagHandler>(*this))
{
    // An empty starter installs the default lookup.
    setLookupStarter({});
    m_manager.refreshEntry(QVXFritzDataManager::List::Messages)
        .setTask(QVXWorkLifetime::guard(m_lifetime, [this] { refreshMessagesTask(); }));
    for (int kind : {QVXFtpTagTamConfig, QVXFtpTagTamMeta, QVXFtpTagTamRecording})
        m_manager.setFtpTagHandler(kind, m_handler);
    // Another box: its folder and byte order are its own.
    connect(m_manager.fritzBox().get(), &QVXFritzBox::tr064SerialChanged, this, [this] {
        // With the path empty, the next refresh searches for the folder again instead of reading
        // the old one.
        setTamURLPath(QString());
        m_endianess = QVXTamMetadata::Unknown;
    });
}

// The order matters. First nothing new can come in, as the refresh task and the tag handlers are
// taken away; then a deletion waiting for metadata is woken, and work waiting for the main thread
// is let go. Only then does the lifetime end, which waits for running tasks: done earlier, it
// could be held up by a deletion until m_readingTimeout passes.
QVXTamSynchronisation::~QVXTamSynchronisation()
{
    m_manager.refreshEntry(QVXFritzDataManager::List::Messages).setTask({});
    for (int kind : {QVXFtpTagTamConfig, QVXFtpTagTamMeta, QVXFtpTagTamRecording})
        m_manager.setFtpTagHandler(kind, nullptr);
    {
        // Set under the lock, so that a waiter cannot check m_ending, miss the notification and
        // then fall asleep.
        std::lock_guard lock(m_readingsLock);
        m_ending = true;
    }
    m_readingsChanged.notify_all();
    // Work waiting for the main thread gives up; what runs is waited for.
    m_mainThread.close();
    m_lifetime->end();
}

void QVXTamSynchronisation::setLookupStarter(LookupStarter starter)
{
    if (starter) {
        m_lookupStarter = std::move(starter);
        return;
    }
    // The numbering is fetched once, when the starter is made, and the starter holds it without
    // referring to this object.
    m_lookupStarter = [numbering = m_manager.fritzBox()->telephoneNumbering()](StoreContext &context,
                                                                              const EntryHandle &entry,
                                                                              const QString &number) {
        ListEntryLookup::start(context, entry, numbering, number, QVXPhoneNumberLookupAddressBookThenDirectory,
                               QVXPhoneNumberLookupPriorityHigh);
    };
}

// Background work goes through here so that the lifetime guard covers it; the destructor relies on
// that when it waits for running tasks.
void QVXTamSynchronisation::startBackground(const QString &name, std::function<void()> work)
{
    m_manager.startTask(name, QVXWorkLifetime::guard(m_lifetime, std::move(work)));
}

QString QVXTamSynchronisation::tamURLPath() const
{
    // The path is read by background tasks and cleared when the box changes, so it is handed out
    // as a copy made under the lock.
    QMutexLocker lock(&m_folderLock);
    return m_tamURLPath;
}

void QVXTamSynchronisation::setTamURLPath(const QString &path)
{
    QMutexLocker lock(&m_folderLock);
    m_tamURLPath = path;
}

// --- Refreshing

void QVXTamSynchronisation::refreshMessagesTask()
{
    if (!m_manager.fritzBox()->supportsTam())
        return;
    // The password check keeps the callback, which may come when this object no longer exists; it
    // then does nothing.
    QPointer<QVXTamSynchronisation> self(this);
    QVXStorageFolderSearch::checkStoragePassword(m_manager, [self] {
        if (self)
            self->m_manager.refreshMessages();
    });
    // A folder found now is read at once, as a refresh following this one would.
    if (tamURLPath().isEmpty() && !prepareTAMHost())
        return;
    readFolder(tamURLPath());
}

// True only when a folder was found and stored by this call. After PasswordForgotten it returns
// false although a search goes on: the background task then reads the folder itself, so a refresh
// must not continue and a deletion gives up for now.
bool QVXTamSynchronisation::prepareTAMHost()
{
    const QVXStorageFolderSearch::Answer answer = m_search.search();
    switch (answer.outcome) {
    case QVXStorageFolderSearch::Outcome::Found:
        setTamURLPath(answer.folder);
        return true;
    case QVXStorageFolderSearch::Outcome::PasswordForgotten:
        // Its listings block: once more on a thread of its own.
        startBackground(QStringLiteral("find the answering machines again"), [this] {
            if (prepareTAMHost())
                readFolder(tamURLPath());
        });
        return false;
    case QVXStorageFolderSearch::Outcome::NotFound:
        break;
    }
    // Forgets an earlier folder too, so that nothing is requested from a place the search no
    // longer confirms.
    setTamURLPath(QString());
    return false;
}

// If the machines changed, only the configuration is requested here, and configDownloaded goes on
// to the metadata once it has arrived. Otherwise the metadata is requested directly.
void QVXTamSynchronisation::readFolder(const QString &folder)
{
    if (!m_manager.tamsChanged()) {
        requestMetadata(folder, 0);
        return;
    }
    const Result<QString> url = m_manager.URLStringForFilePath(folder, QStringLiteral("config"));
    // The changed flag stays set, so the next refresh tries the configuration again.
    if (!url.ok())
        return;
    m_manager.curlFtp().downloadFiles({QVariantMap{{QVXDownloadOpRemoteFileKey, *url}, {QVXDownloadOpDataKey, QByteArray()}}},
                                      &m_manager, m_manager.fritzBox()->storagePassword(), QVXFtpTagTamConfig);
}

// A `reading` of 0 is a plain refresh that nobody waits for. Any other value is the id of a
// deletion's reading in m_readings; it travels inside each download item and comes back with the
// result.
void QVXTamSynchronisation::requestMetadata(const QString &folder, quint64 reading)
{
    QList<std::pair<int, QVariantMap>> jobs;
    for (const QVariant &machine : m_manager.fritzBox()->availableTAM()) {
        const std::optional<int> index = machineIndex(machine.toMap());
        if (!index)
            continue;
        if (*index >= machineLimit) {
            Log::error(QVXFritzDataManagerLogTag,
                       QStringLiteral("answering machine %1 skipped: its index does not fit a storage request's tag")
                           .arg(*index));
            continue;
        }
        const Result<QString> url = m_manager.URLStringForFilePath(folder, QStringLiteral("meta%1").arg(*index));
        if (!url.ok())
            continue;
        jobs.append({*index, {{QVXDownloadOpRemoteFileKey, *url}, {QVXDownloadOpDataKey, QByteArray()}, {readingKey, reading}}});
    }
    // The machines are entered before the first download starts. A job that ended before its
    // machine was in the pending set would remove nothing, and the later insert would keep the
    // deletion waiting until its timeout.
    if (reading != 0) {
        std::lock_guard lock(m_readingsLock);
        if (const auto found = m_readings.find(reading); found != m_readings.end()) {
            for (const auto &[index, item] : jobs) {
                found->second->requested.append(index);
                found->second->pending.insert(index);
            }
        }
    }
    m_readingsChanged.notify_all();
    const QString password = m_manager.fritzBox()->storagePassword();
    // One job per machine, because the tag that tells the machine belongs to the job and not to
    // the file.
    for (const auto &[index, item] : jobs)
        m_manager.curlFtp().downloadFiles({item}, &m_manager, password, qvxFtpTagForTamMeta(index));
}

// Sets the byte order if it is still unknown, then requests the metadata. An empty configuration
// leaves the order open, and read() then looks for it in the first record.
void QVXTamSynchronisation::configDownloaded(const QByteArray &config)
{
    if (!config.isEmpty() && endianess() == QVXTamMetadata::Unknown) {
        const QVXTamMetadata::Endianness order = QVXTamMetadata::endiannessOfConfig(config);
        if (order == QVXTamMetadata::Unknown) {
            Log::error(QVXFritzDataManagerLogTag,
                       QStringLiteral("answering machines' config of %1 bytes names no byte order; read again next time")
                           .arg(config.size()));
            // Leaves before the changed flag is cleared; this is what makes the next refresh read
            // the configuration again.
            return;
        }
        m_endianess = order;
    }
    m_manager.setTamsChanged(false);
    // What the message refresh following the configuration does.
    if (const QString folder = tamURLPath(); !folder.isEmpty())
        requestMetadata(folder, 0);
}

// The metadata is merged into the store whether a refresh or a deletion asked for it. Only a
// deletion's item carries an id, and its reading is kept for the numbering as well.
void QVXTamSynchronisation::metadataArrived(const QVariantMap &item, int tamId)
{
    const QVXTamMetadata::Reading reading = analyzeMeta(item.value(QVXDownloadOpDataKey).toByteArray(), tamId);
    const quint64 id = item.value(readingKey).toULongLong();
    if (id == 0)
        return;
    std::lock_guard lock(m_readingsLock);
    // Nothing is found if the deletion has given up waiting in the meantime; its late metadata has
    // still been merged.
    if (const auto found = m_readings.find(id); found != m_readings.end())
        found->second->machines[tamId] = reading;
}

// Handles both reports of a metadata job: a failure adds the machine to the failed set, an end
// takes it out of the pending set. Items of a plain refresh carry id 0 and are passed over.
void QVXTamSynchronisation::metadataJobReported(const QVariantList &items, int tamId, bool failed)
{
    for (const QVariant &item : items) {
        const quint64 id = item.toMap().value(readingKey).toULongLong();
        if (id == 0)
            continue;
        std::lock_guard lock(m_readingsLock);
        if (const auto found = m_readings.find(id); found != m_readings.end()) {
            if (failed)
                found->second->failed.insert(tamId);
            else
                found->second->pending.remove(tamId);
        }
    }
    // Sent even if no reading changed; the waiter checks its condition again each time it wakes.
    m_readingsChanged.notify_all();
}

// Merges one machine's metadata and starts the downloads that follow from it. The list lock covers
// the parsing, the merge and the choice of recordings, and is released before the changes are
// saved and the downloads start.
QVXTamMetadata::Reading QVXTamSynchronisation::analyzeMeta(const QByteArray &data, int tamId)
{
    QMutexLocker lock(&m_manager.listLock());
    const QVXTamMetadata::Reading reading = QVXTamMetadata::read(data, endianess(), tamId);
    // The order found in one machine's first record is kept and used for the machines read after
    // it.
    if (endianess() == QVXTamMetadata::Unknown && reading.endianness != QVXTamMetadata::Unknown)
        m_endianess = reading.endianness;
    StoreContext &context = m_manager.managedObjectContext();
    const QList<QVXTamRecordingItem> fetches =
        QVXTamMessageMerge::merge(context, tamId, titleOf(tamId), reading, messagesFolder(tamId));
    // The part of the merge's requests that is new. Its items are entered in m_fetching at once,
    // so a second reading arriving before the download ends does not request them again or repeat
    // the lookup of their callers.
    QList<QVXTamRecordingItem> wanted;
    for (const QVXTamRecordingItem &item : fetches) {
        // A recording already on its way is not asked for twice.
        if (m_fetching.contains(item.wavPath))
            continue;
        m_fetching.insert(item.wavPath);
        wanted.append(item);
        if (!item.remotePhoneNumber.isEmpty())
            m_lookupStarter(context, item.entry, item.remotePhoneNumber);
    }
    lock.unlock();
    m_manager.saveChanges();
    // OddLength and UnexpectedEnd still fetch the recordings of the records read before the
    // damage. The other two start no job at all.
    if (reading.ending != QVXTamMetadata::Ending::BadLength && reading.ending != QVXTamMetadata::Ending::TooShort)
        fetchRecordings(tamURLPath(), wanted);
    return reading;
}

// Compares "TAMID" as text and returns an empty title if no machine has this index.
QString QVXTamSynchronisation::titleOf(int tamId) const
{
    const QString id = QString::number(tamId);
    for (const QVariant &machine : m_manager.fritzBox()->availableTAM()) {
        const QVariantMap record = machine.toMap();
        if (record.value(QVXFritzBoxTAMIDKey).toString() == id)
            return record.value(QVXFritzBoxTAMNameKey).toString();
    }
    return QString();
}

std::optional<QString> QVXTamSynchronisation::messagesFolder(int tamId) const
{
    return m_manager.basePathForReceivedMessages(QString::number(tamId));
}

// --- Recordings

void QVXTamSynchronisation::fetchRecordings(const QString &folder, QList<QVXTamRecordingItem> items)
{
    // With the Lua download the recordings are fetched by a background task instead of a storage
    // job, so no per-file report comes back. The task itself has to release the paths and bring
    // about the end of a recordings job.
    if (m_manager.luaDownload()) {
        if (items.isEmpty())
            return;
        startBackground(QStringLiteral("fetch recordings"), [this, folder, items] {
            QVXTamLuaRecordings::fetch(*m_manager.fritzBox(), folder, items);
            // m_fetching is changed on the main thread, not in the task. All paths are released
            // whatever became of the single files, so a later refresh may ask for them again.
            m_mainThread.post([this, items] {
                for (const QVXTamRecordingItem &item : items)
                    m_fetching.remove(item.wavPath);
                // An empty job of the recordings' tag ends at once: the first run's rule holds for these too.
                m_manager.curlFtp().downloadFiles({}, &m_manager, QString(), QVXFtpTagTamRecording);
            });
        });
        return;
    }
    QVariantList downloads;
    for (const QVXTamRecordingItem &item : std::as_const(items)) {
        const Result<QString> url = m_manager.URLStringForFilePath(folder + QStringLiteral("/rec"), item.fileName);
        if (!url.ok()) {
            // No job will report on this item, so its path has to be released here; otherwise it
            // would count as on its way and be passed over from now on.
            m_fetching.remove(item.wavPath);
            continue;
        }
        // For a WAV path ending in "x.5551234.wav" the raw download is stored as "x.5551234"
        // beside it.
        downloads.append(QVariantMap{{QVXDownloadOpRemoteFileKey, *url},
                                     {QVXDownloadOpLocalFileKey, item.wavPath.chopped(wavSuffix.size())}});
    }
    // Also without items: the end of the job is where the first run's messages are marked read.
    m_manager.curlFtp().downloadFiles(downloads, &m_manager, m_manager.fritzBox()->storagePassword(),
                                      QVXFtpTagTamRecording);
}

// Turns a finished download into the WAV the message names. The path is released before decoding,
// so a recording that fails to decode does not block a later request for it.
void QVXTamSynchronisation::recordingDownloaded(const QVariantMap &item)
{
    const QString raw = item.value(QVXDownloadOpLocalFileKey).toString();
    if (raw.isEmpty())
        return;
    const QString wav = raw + wavSuffix;
    m_fetching.remove(wav);
    if (const int result = decodeRecording(raw, wav); result != QVXRecordingDecoded) {
        Log::error(QVXFritzDataManagerLogTag,
                   QStringLiteral("recording %1 not decoded (%2); the download is kept").arg(raw).arg(result));
        return;
    }
    // Reached only after a successful decoding, when the raw file is no longer needed.
    QFile::remove(raw);
}

// Releases the job's paths once more, for the files that failed and so never came through
// recordingDownloaded. Removing a path already released changes nothing.
void QVXTamSynchronisation::recordingJobEnded(const QVariantList &items)
{
    for (const QVariant &item : items)
        m_fetching.remove(item.toMap().value(QVXDownloadOpLocalFileKey).toString() + wavSuffix);
}

// --- Deleting

void QVXTamSynchronisation::removeLocally(const EntryHandle &handle)
{
    // Runs on the main thread, as it works on the store, and does not save: deleteMessagesTask
    // does that once for all removals. The entry may have disappeared since the handle was taken,
    // hence the check.
    const TamListEntry entry(&m_manager.managedObjectContext(), handle);
    if (!entry.isAlive())
        return;
    const std::optional<QString> folder = messagesFolder(int(entry.tamId()));
    // The stored name becomes part of a path to delete, so one with a directory part or another
    // ending leaves the files alone. The entry is removed either way.
    if (folder && QVXTamMessageNames::isMessageFileName(entry.localFile())) {
        const QString wav = *folder + QLatin1Char('/') + entry.localFile();
        QFile::remove(wav);
        // The raw download, which is still there if its decoding failed.
        QFile::remove(wav.chopped(wavSuffix.size()));
    }
    entry.remove();
}

void QVXTamSynchronisation::deleteMessages(const QList<EntryHandle> &entries)
{
    // The list is copied into the task, as this call returns before the work is done.
    startBackground(QStringLiteral("delete messages"), [this, entries] { deleteMessagesTask(entries); });
}

void QVXTamSynchronisation::deleteMessagesTask(const QList<EntryHandle> &entries)
{
    // Machine and unique id are copied out of the store on the main thread, so that the long part
    // in the background works without touching an entry.
    QList<Deletion> onBox;
    const bool handed = m_mainThread.run([&] {
        StoreContext &context = m_manager.managedObjectContext();
        for (const EntryHandle &handle : entries) {
            const TamListEntry entry(&context, handle);
            if (handle.entity != StoreEntity::TamListEntry || !entry.isAlive())
                continue;
            // Gone from the box already: only here.
            if (entry.notInBox())
                removeLocally(handle);
            else
                onBox.append({handle, int(entry.tamId()), entry.uniqueId()});
        }
    });
    // False when the main thread takes no more work because this object is ending; onBox may then
    // be unfilled.
    if (!handed)
        return;
    if (!onBox.isEmpty())
        deleteOnBox(onBox);
    // Saves even if the box refused some or all deletions, since entries may have been removed
    // locally before that.
    if (!m_mainThread.run([this] { m_manager.saveChanges(); }))
        return;
    m_manager.refreshMessages();
}

// Reads all machines' metadata anew and numbers the messages from it, because the numbers change
// as messages come and go. It blocks for up to m_readingTimeout and therefore belongs on a
// background task.
std::optional<QVXTamNumbering::Numbers> QVXTamSynchronisation::freshNumbers()
{
    QString folder = tamURLPath();
    if (folder.isEmpty() && prepareTAMHost())
        folder = tamURLPath();
    if (folder.isEmpty()) {
        Log::error(QVXFritzDataManagerLogTag,
                   QStringLiteral("messages not deleted on the box: its answering machines' folder is not known"));
        return std::nullopt;
    }
    const auto reading = std::make_shared<FreshReading>();
    quint64 id = 0;
    {
        // The reading has to be in m_readings before requestMetadata looks for its id. Without it
        // the pending set would stay empty, and the wait would end at once with no metadata.
        std::lock_guard lock(m_readingsLock);
        id = ++m_nextReading;
        m_readings.emplace(id, reading);
    }
    const bool asked = m_mainThread.run([&] { requestMetadata(folder, id); });
    std::unique_lock lock(m_readingsLock);
    // The request has run to its end by now, so an empty pending set means that every job has
    // ended. The destructor also ends the wait, and that counts as not arrived.
    const bool arrived = asked && m_readingsChanged.wait_for(lock, m_readingTimeout, [&] {
        return m_ending || reading->pending.isEmpty();
    }) && !m_ending;
    // Done under the lock still held from the wait: reports that come later no longer find the
    // reading, while the local pointer keeps its data for the lines below.
    m_readings.erase(id);
    if (!arrived) {
        Log::error(QVXFritzDataManagerLogTag,
                   QStringLiteral("messages not deleted on the box: its answering machines' metadata did not arrive "
                                  "within %1 s")
                       .arg(double(m_readingTimeout.count()) / 1000.0));
        return std::nullopt;
    }
    // A failed machine is taken out so that it counts as unread. If machine 1 of 0, 1 and 2
    // failed, only the messages of machine 0 get numbers.
    std::map<int, QVXTamMetadata::Reading> machines = reading->machines;
    for (int failed : std::as_const(reading->failed))
        machines.erase(failed);
    return QVXTamNumbering::number(reading->requested, machines);
}

// Sorts the deletions into three groups: messages with a number are deleted on the box, messages
// shown to be gone are removed locally, and those of machines without numbers stay untouched.
void QVXTamSynchronisation::deleteOnBox(const QList<Deletion> &deletions)
{
    const std::optional<QVXTamNumbering::Numbers> numbers = freshNumbers();
    if (!numbers)
        return;
    // Box number and deletion. For 2, 5 and 7 the order sent is 7, 5, 2; had 2 gone first, a box
    // that numbers anew would know the former 5 as 4.
    QList<std::pair<int, Deletion>> numbered;
    QList<EntryHandle> gone;
    for (const Deletion &deletion : deletions) {
        // An id without a number proves the message gone only if its machine was read completely;
        // otherwise the message may lie in the part that was not read.
        if (const auto number = numbers->byUniqueId.constFind(deletion.uniqueId); number != numbers->byUniqueId.constEnd())
            numbered.append({*number, deletion});
        else if (numbers->numberedMachines.contains(deletion.tamId))
            gone.append(deletion.entry);
        else
            Log::error(QVXFritzDataManagerLogTag,
                       QStringLiteral("message %1 not deleted on the box: the messages of TAM %2 could not be read")
                           .arg(deletion.uniqueId)
                           .arg(deletion.tamId));
    }
    if (!gone.isEmpty() && !m_mainThread.run([&] {
            for (const EntryHandle &entry : std::as_const(gone))
                removeLocally(entry);
        }))
        return;
    if (numbered.isEmpty())
        return;
    // Highest first: whether or not the box numbers anew after each deletion,
    // the lower numbers still name the same messages.
    std::sort(numbered.begin(), numbered.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // One controller serves all deletions of this run.
    QVXFritzCAPIController controller(m_manager.fritzBox()->boxHTTPHostName(), m_controllerLimits);
    for (const auto &[number, deletion] : std::as_const(numbered)) {
        const QVXTAMDeleteResult result = controller.deleteTAMMessage(number);
        // The local entry goes only after the box has confirmed, one by one, so a run that breaks
        // off leaves the remaining messages in the list.
        if (result == QVXTAMDeleteResult::Confirmed) {
            // A copy, because before C++20 a lambda cannot capture a structured binding.
            const EntryHandle entry = deletion.entry;
            if (!m_mainThread.run([&] { removeLocally(entry); }))
                return;
            continue;
        }
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("message %1 (number %2) not deleted on the box: %3; it stays")
                                                  .arg(deletion.uniqueId)
                                                  .arg(number)
                                                  .arg(resultText(result)));
        // Without a connection the remaining numbers are not tried. A refused or unconfirmed
        // deletion concerns only its own message, and the loop goes on to the next lower number.
        if (result == QVXTAMDeleteResult::NoConnection)
            return;
    }
}
