#pragma once

#include "Parlovo/DataManager/QVXStorageFolderSearch.h"
#include "Parlovo/DataManager/QVXWorkLifetime.h"
#include "Parlovo/FaxSync/QVXFaxPageCounter.h"
#include "Parlovo/FTP/RemoteFile.h"
#include "Parlovo/Store/EntryHandle.h"
#include "Parlovo/Store/MainThreadWork.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>

class QVXFritzDataManager;
class QVXTelephoneNumbering;
class StoreContext;

// Keeps the fax list in the store: the faxes the box received (PDFs on its
// storage, fetched into the box's "Faxes" folder) and the faxes the user sent
// (the PDFs in "Sent Faxes" that the intake made of the fax backend's copies).
//
// Received faxes are added and marked `notInBox` once the box no longer has
// them, never removed by a refresh. Sent faxes follow "Sent Faxes": an entry
// per PDF whose name parses, gone with its PDF. Of the copies of one job (user
// and job id), a failed attempt ("U") gives way to any newer copy, whose entry
// takes its place and whose PDF is kept while the failed one's is removed; a
// successful copy never gives way, so two successful copies (a job id CUPS gave
// again after a reinstall, say) are two entries.
//
// Made on the main thread right after the data manager, whose fax refresh and
// fax storage results (tags 0x10, 0x20, 0x30) it takes over; it must end
// before the manager. Everything but the refresh and deletion tasks and the
// page counts runs on the main thread.
class QVXFaxSynchronisation : public QObject
{
    Q_OBJECT

public:
    explicit QVXFaxSynchronisation(QVXFritzDataManager &manager, QObject *parent = nullptr);
    // Unplugs itself; tasks still running give up at their next store work and are waited for.
    ~QVXFaxSynchronisation() override;

    // The fax refresh, on its own thread while the fax flag is held: the box's
    // fax folder is listed (found first when it is not known yet), then the
    // sent faxes are read on the main thread, which the task waits for.
    void refreshFaxTask();

    // Reads "Sent Faxes" into the store (see the class comment) and saves. Main thread.
    void refreshSentFaxes();

    // The listing of the box's fax folder: every PDF whose name parses and that
    // is not stored with a file of the listed size is fetched (one download job),
    // received entries the box no longer lists get `notInBox`. Main thread.
    void faxFolderListed(const QList<RemoteFile> &files);
    // A received fax arrived: a new entry, or only a new page count for a known one. Main thread.
    void faxDownloaded(const QVariantMap &item);

    // Removes each fax's file and entry; received faxes the box still has are
    // deleted on its storage too, after which the fax list is refreshed. The
    // files go on a background task; the store is changed on the main thread.
    void deleteFax(const QList<EntryHandle> &entries);

    // The box's fax folder ("Stick/FRITZ/faxbox"), empty until found.
    QString faxURLPath() const;
    void setFaxURLPath(const QString &path);

    // How new entries of one number are looked up; by default the reverse
    // lookup (address book, then directory) with the box's numbering. For tests.
    using LookupStarter = std::function<void(StoreContext &, const QList<EntryHandle> &, const QString &number)>;
    void setLookupStarter(LookupStarter starter);

    QVXFaxPageCounter &pageCounter() { return m_pageCounter; }

signals:
    // The download job of a listing of the box's fax folder is over (its page counts may still run).
    void receivedFaxesFetched();

private:
    // Finds the fax folder on this thread; searches once more on a task of its own
    // when the storage password had to be forgotten. True when the folder is known.
    bool prepareFaxHost();
    void rememberStoragePassword();
    void listFaxFolder();
    void startBackground(const QString &name, std::function<void()> work);
    // Sets the sender (number or name) of the entry, looked up when a number.
    void setSender(const EntryHandle &entry, const QString &sender);
    void countPages(const EntryHandle &entry, const QString &path);
    // The storage password the refresh read (off the main thread: it may ask the keyring).
    QString storagePassword() const;

    QVXFritzDataManager &m_manager;
    LookupStarter m_lookupStarter;
    QVXStorageFolderSearch m_search;
    QVXFaxPageCounter m_pageCounter;
    MainThreadWork m_mainThread;
    mutable QMutex m_folderLock;
    QString m_faxURLPath;
    QString m_storagePassword;
    const std::shared_ptr<QVXWorkLifetime> m_lifetime = std::make_shared<QVXWorkLifetime>();
};
