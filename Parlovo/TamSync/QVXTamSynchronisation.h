#pragma once

#include "Parlovo/DataManager/QVXStorageFolderSearch.h"
#include "Parlovo/DataManager/QVXWorkLifetime.h"
#include "Parlovo/Store/EntryHandle.h"
#include "Parlovo/Store/MainThreadWork.h"
#include "Parlovo/TAM/QVXFritzCAPIController.h"
#include "Parlovo/TamSync/QVXTamMessageMerge.h"
#include "Parlovo/TamSync/QVXTamMetadata.h"
#include "Parlovo/TamSync/QVXTamNumbering.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QVXFritzDataManager;
class StoreContext;

// Keeps the messages of the box's answering machines in the store: finds the
// machines' folder on the box's storage, reads their configuration (byte order)
// and metadata into TamListEntry entries, fetches each message's recording as
// a WAV file into the box's "TAM Messages/<machine>" folder (through the box's
// lua page when it serves them, else over FTP and decoded here), and marks
// messages gone from the box. Deleting removes messages on the box through
// its answering-machine control over CAPI, and locally.
//
// Made on the main thread right after the data manager, whose message refresh
// and storage results (configuration, metadata, recordings) it takes over; it
// must end before the manager. Store work runs on the main thread, under the
// manager's list lock where it reads metadata.
class QVXTamSynchronisation : public QObject
{
    Q_OBJECT

public:
    // The machines' folder below a volume, and what makes a folder theirs: a
    // folder "rec" and a file "config" or "meta...".
    static const QVXStorageFolderPair folders;
    static bool qualifies(const QList<RemoteFile> &listing);
    // Answering machines 0 to 15: the metadata's tag carries the index in four bits.
    static constexpr int machineLimit = 16;

    explicit QVXTamSynchronisation(QVXFritzDataManager &manager, QObject *parent = nullptr);
    // Unplugs itself; work still running gives up at its next store work and is waited for.
    ~QVXTamSynchronisation() override;

    // --- State
    // The machines' folder on the storage ("Stick/FRITZ/voicebox"); empty until found.
    QString tamURLPath() const;
    QVXTamMetadata::Endianness endianess() const { return QVXTamMetadata::Endianness(m_endianess.load()); }

    // --- The refresh, on its own thread while the messages flag is held: the
    // storage-password check, then the configuration (after the machines
    // changed) or every machine's metadata, after finding the folder first.
    void refreshMessagesTask();
    // Finds the folder (blocking; off the main thread). False when there is none yet.
    bool prepareTAMHost();

    // --- Storage results, on the main thread
    void configDownloaded(const QByteArray &config);
    // Reads one machine's metadata into the store and fetches what recordings it lacks.
    QVXTamMetadata::Reading analyzeMeta(const QByteArray &data, int tamId);
    // A raw recording arrived over FTP at the item's "Local": decoded to
    // "Local" + ".wav"; the raw file goes only when that worked.
    void recordingDownloaded(const QVariantMap &item);

    // --- Deleting: on the box, then locally, on a background thread (see deleteMessagesTask).
    void deleteMessages(const QList<EntryHandle> &entries);
    // Reads the machines' metadata anew, numbers the messages as the box does
    // (by machine, new ones first, then by date, from 1) and deletes them on the
    // box highest number first, one exchange at a time. Only a delete the box
    // confirms removes the entry and its WAV; an entry marked gone from the box,
    // or one the fresh reading no longer lists, is removed at once. Then saves
    // and refreshes the messages.
    void deleteMessagesTask(const QList<EntryHandle> &entries);

    // How the reading looks up the callers of the messages it fetches; by
    // default the reverse lookup with the box's numbering. For tests and benchmarks.
    using LookupStarter = std::function<void(StoreContext &, const EntryHandle &, const QString &number)>;
    void setLookupStarter(LookupStarter starter);
    // How long a deletion waits for the fresh reading of the metadata (30 s),
    // and the limits of each exchange with the box; tests shorten them.
    void setReadingTimeout(std::chrono::milliseconds timeout) { m_readingTimeout = timeout; }
    void setControllerLimits(QVXFritzCAPIControllerLimits limits) { m_controllerLimits = limits; }

private:
    class TagHandler;
    struct FreshReading;
    struct Deletion
    {
        EntryHandle entry;
        int tamId = 0;
        QString uniqueId;
    };

    void startBackground(const QString &name, std::function<void()> work);
    void setTamURLPath(const QString &path);
    // Hands the configuration (when the machines changed) or the metadata to the storage client.
    void readFolder(const QString &folder);
    // One download job per answering machine; `reading` marks a deletion's reading (0: none).
    void requestMetadata(const QString &folder, quint64 reading);
    void metadataArrived(const QVariantMap &item, int tamId);
    void fetchRecordings(const QString &folder, QList<QVXTamRecordingItem> items);
    // A machine's metadata job ended, or (`failed`) its file did not arrive.
    void metadataJobReported(const QVariantList &items, int tamId, bool failed);
    void recordingJobEnded(const QVariantList &items);
    QString titleOf(int tamId) const;
    std::optional<QString> messagesFolder(int tamId) const;
    void removeLocally(const EntryHandle &entry);
    // The box's numbers from a reading of every machine's metadata made now; nothing when it did not come in time.
    std::optional<QVXTamNumbering::Numbers> freshNumbers();
    void deleteOnBox(const QList<Deletion> &deletions);

    QVXFritzDataManager &m_manager;
    const QVXStorageFolderSearch m_search;
    LookupStarter m_lookupStarter;
    MainThreadWork m_mainThread;
    const std::shared_ptr<QVXWorkLifetime> m_lifetime = std::make_shared<QVXWorkLifetime>();
    std::shared_ptr<TagHandler> m_handler;

    mutable QMutex m_folderLock;
    QString m_tamURLPath;
    std::atomic<int> m_endianess{QVXTamMetadata::Unknown};
    // WAV paths whose recording is on its way (main thread).
    QSet<QString> m_fetching;

    // Deletions' readings of the metadata, by id.
    std::mutex m_readingsLock;
    std::condition_variable m_readingsChanged;
    std::map<quint64, std::shared_ptr<FreshReading>> m_readings;
    quint64 m_nextReading = 0;
    bool m_ending = false;
    std::chrono::milliseconds m_readingTimeout{30000};
    QVXFritzCAPIControllerLimits m_controllerLimits;
};
