/*
 * Keeps the store's fax entries in step with two sources: the fax folder on the box's storage and
 * the local folder of sent PDFs. A refresh looks for the box folder if none is known and requests
 * a listing; the listing's answer starts the downloads, and a finished file becomes an entry. Sent
 * PDFs are read straight from disk and grouped by job. New entries from both sources pass through
 * setSender and countPages. The folder path and the storage password are shared between threads
 * under one lock, and background work hands its store changes to the main thread through
 * m_mainThread.
 */
#include "Parlovo/FaxSync/QVXFaxSynchronisation.h"

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/FaxSync/QVXFaxFileNames.h"
#include "Parlovo/FTP/DownloadOperation.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/ListEntryLookup.h"
#include "Parlovo/Store/StoreQueries.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace {

const QString received = QStringLiteral("R");
const QString sent = QStringLiteral("S");
const QString failed = QStringLiteral("U");
const QString pdfExtension = QStringLiteral(".pdf");

// The box keeps received faxes here; a folder qualifies once it holds a PDF.
const QVXStorageFolderPair faxFolders{QStringLiteral("fritz/faxbox"), QStringLiteral("telefax")};

bool holdsAPdf(const QList<RemoteFile> &listing)
{
    return std::any_of(listing.begin(), listing.end(),
                       [](const RemoteFile &entry) { return entry.name.endsWith(pdfExtension); });
}

bool isSentType(const QString &faxType)
{
    return faxType == sent || faxType == failed;
}

// A PDF of "Sent Faxes" as the sent-fax reading sees it.
struct SentCopy
{
    QString fileName;
    QVXFaxFileNames::Sent name;
    EntryHandle entry;  // null: no entry yet
};

// Older first; of two copies of the same moment the failed one counts as older.
bool olderCopy(const SentCopy &a, const SentCopy &b)
{
    // At the same second a success has to sort behind a failure, because only failures before the
    // last copy are dropped. The file name settles the remaining ties, so the order is the same at
    // each refresh.
    if (a.name.date != b.name.date)
        return a.name.date < b.name.date;
    if (a.name.failed != b.name.failed)
        return a.name.failed;
    return a.fileName < b.fileName;
}

// The fax tags' results, handed to the synchronisation.
class FaxTagHandler final : public QVXFtpTagHandler
{
public:
    explicit FaxTagHandler(QVXFaxSynchronisation &synchronisation) : m_synchronisation(synchronisation) {}

    void directoryDidList(const ListOperation &, const QList<RemoteFile> &files) override
    {
        m_synchronisation.faxFolderListed(files);
    }
    void downloadDidFinishFile(const DownloadOperation &, const QVariantMap &item, int) override
    {
        m_synchronisation.faxDownloaded(item);
    }
    void downloadDidFinish(const DownloadOperation &, int) override { emit m_synchronisation.receivedFaxesFetched(); }
    // A failed job sends the same signal as a finished one, so whoever waits for the end of the
    // fetching is not left waiting.
    void downloadDidFail(const DownloadOperation &, const QVXError &, int) override
    {
        emit m_synchronisation.receivedFaxesFetched();
    }

private:
    // Only a reference is held, which is why the synchronisation's destructor takes this handler
    // out of the manager again.
    QVXFaxSynchronisation &m_synchronisation;
};

} // namespace

QVXFaxSynchronisation::QVXFaxSynchronisation(QVXFritzDataManager &manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_search(manager, faxFolders, holdsAPdf)
{
    std::shared_ptr<QVXTelephoneNumbering> numbering = manager.fritzBox()->telephoneNumbering();
    // The default starter holds its own shared pointer to the numbering, which therefore lives at
    // least as long as the starter. setLookupStarter replaces the whole function.
    m_lookupStarter = [numbering](StoreContext &context, const QList<EntryHandle> &entries, const QString &number) {
        ListEntryLookup::start(context, entries, numbering, number, QVXPhoneNumberLookupAddressBookThenDirectory,
                               QVXPhoneNumberLookupPriorityHigh);
    };
    m_manager.refreshEntry(QVXFritzDataManager::List::Fax)
        .setTask(QVXWorkLifetime::guard(m_lifetime, [this] { refreshFaxTask(); }));
    const auto handler = std::make_shared<FaxTagHandler>(*this);
    m_manager.setFtpTagHandler(QVXFtpTagFaxListing, handler);
    m_manager.setFtpTagHandler(QVXFtpTagFaxDownload, handler);
}

QVXFaxSynchronisation::~QVXFaxSynchronisation()
{
    // The hooks go first, so that the manager no longer reaches this object with a refresh or a
    // transfer result. Guarded background work calls m_mainThread.run, so the runner is closed
    // before the lifetime that guards this work is ended. Keep this order.
    m_manager.refreshEntry(QVXFritzDataManager::List::Fax).setTask({});
    m_manager.setFtpTagHandler(QVXFtpTagFaxListing, nullptr);
    m_manager.setFtpTagHandler(QVXFtpTagFaxDownload, nullptr);
    m_mainThread.close();
    m_lifetime->end();
}

// Guarding ties the work to m_lifetime, which the destructor ends. Work that uses this object has
// to be started here and not directly through the manager.
void QVXFaxSynchronisation::startBackground(const QString &name, std::function<void()> work)
{
    m_manager.startTask(name, QVXWorkLifetime::guard(m_lifetime, std::move(work)));
}

void QVXFaxSynchronisation::setLookupStarter(LookupStarter starter)
{
    m_lookupStarter = std::move(starter);
}

// Hands out a copy made under the lock, as another thread may be replacing the password at that
// moment.
QString QVXFaxSynchronisation::storagePassword() const
{
    QMutexLocker lock(&m_folderLock);
    return m_storagePassword;
}

QString QVXFaxSynchronisation::faxURLPath() const
{
    QMutexLocker lock(&m_folderLock);
    return m_faxURLPath;
}

void QVXFaxSynchronisation::setFaxURLPath(const QString &path)
{
    QMutexLocker lock(&m_folderLock);
    m_faxURLPath = path;
}

// --- Refreshing

void QVXFaxSynchronisation::refreshFaxTask()
{
    // For a box without fax support only the local sent PDFs are read.
    if (m_manager.fritzBox()->supportsFax()) {
        QVXFritzDataManager *manager = &m_manager;
        // The callback gets the manager and not this object, so it does not depend on this object
        // still existing when it runs.
        QVXStorageFolderSearch::checkStoragePassword(m_manager, [manager] { manager->refreshFax(); });
        // This has to come before a listing, because listFaxFolder sends the remembered copy of
        // the password.
        rememberStoragePassword();
        // A folder found now is listed at once, as a refresh following this one would.
        if (!faxURLPath().isEmpty() || prepareFaxHost())
            m_mainThread.run([this] { listFaxFolder(); });
    }
    // refreshSentFaxes refuses to run on a thread other than this object's own.
    m_mainThread.run([this] { refreshSentFaxes(); });
}

// Returns true only when this call found a folder, which the caller then lists. For a forgotten
// password the answer is false, as the second search starts by itself and does its own listing;
// the old path stays until then. When nothing is found the path is emptied, which makes the next
// refresh search again.
bool QVXFaxSynchronisation::prepareFaxHost()
{
    const QVXStorageFolderSearch::Answer answer = m_search.search();
    switch (answer.outcome) {
    case QVXStorageFolderSearch::Outcome::Found:
        setFaxURLPath(answer.folder);
        return true;
    case QVXStorageFolderSearch::Outcome::PasswordForgotten:
        // Its listings block: once more on a thread of its own.
        startBackground(QStringLiteral("find the fax folder again"), [this] {
            rememberStoragePassword();
            if (prepareFaxHost())
                m_mainThread.run([this] { listFaxFolder(); });
        });
        return false;
    case QVXStorageFolderSearch::Outcome::NotFound:
        break;
    }
    setFaxURLPath(QString());
    return false;
}

void QVXFaxSynchronisation::rememberStoragePassword()
{
    // The box is asked before the lock is taken, so readers wait only for the assignment.
    const QString password = m_manager.fritzBox()->storagePassword();
    QMutexLocker lock(&m_folderLock);
    m_storagePassword = password;
}

// Only sends the request: the answer comes back under the listing tag, through FaxTagHandler to
// faxFolderListed. Without a valid URL nothing is sent.
void QVXFaxSynchronisation::listFaxFolder()
{
    const Result<QString> url = m_manager.URLStringForFilePath(faxURLPath());
    if (!url.ok())
        return;
    m_manager.curlFtp().listDirectory(*url, &m_manager, storagePassword(), QVXFtpTagFaxListing);
}

void QVXFaxSynchronisation::faxFolderListed(const QList<RemoteFile> &files)
{
    const std::optional<QString> folder = m_manager.basePathForReceivedFaxes();
    if (!folder)
        return;
    StoreContext &context = m_manager.managedObjectContext();
    // If the fetch fails the map stays empty and the listed PDFs are downloaded again. That alone
    // doubles no entry, because faxDownloaded looks the name up itself before it inserts.
    QHash<QString, EntryHandle> stored;
    if (const auto known = context.fetchValues(StoreQueries::allFaxEntries, ListEntryKey::fileName); known.ok()) {
        for (const auto &[entry, fileName] : *known)
            stored.insert(fileName.toString(), entry);
    }

    QStringList listed;
    QVariantList downloads;
    for (const RemoteFile &file : files) {
        if (file.isDir || !file.name.endsWith(pdfExtension))
            continue;
        // Noted before the skips below, which only mean that nothing needs fetching. A name left
        // out of this list would have its entry marked as no longer in the box.
        listed.append(file.name);
        // A name of another shape would make no entry, and be fetched again at every refresh.
        if (!QVXFaxFileNames::Received::parse(file.name))
            continue;
        const QString local = *folder + QLatin1Char('/') + file.name;
        const auto entry = stored.constFind(file.name);
        if (entry != stored.constEnd()) {
            // The box has it again (a stick put back): it is in the box.
            if (context.value(*entry, ListEntryKey::notInBox).toBool())
                context.setValue(*entry, ListEntryKey::notInBox, false);
            // Equal size counts as complete. A local file of 40000 bytes against 52000 in the
            // listing, as after a broken transfer, is fetched again.
            const QFileInfo info(local);
            if (info.isFile() && quint64(info.size()) == file.size)
                continue;
        }
        const Result<QString> remote = m_manager.URLStringForFilePath(faxURLPath(), file.name);
        if (!remote.ok())
            continue;
        downloads.append(QVariantMap{{QVXDownloadOpRemoteFileKey, *remote}, {QVXDownloadOpLocalFileKey, local}});
    }
    // Also an empty job: its end clears the fax flag and applies the first-run rule.
    m_manager.curlFtp().downloadFiles(downloads, &m_manager, storagePassword(), QVXFtpTagFaxDownload);
    // Received faxes missing from the listing are marked and not removed, so they stay in the list
    // with their local PDFs. The mark later spares deleteFax a request to the box.
    for (const FaxListEntry &gone : FaxListEntry::entriesNotInList(context, listed, received)) {
        if (!gone.notInBox())
            gone.setNotInBox(true);
    }
    m_manager.saveChanges();
}

void QVXFaxSynchronisation::faxDownloaded(const QVariantMap &item)
{
    const QString local = item.value(QVXDownloadOpLocalFileKey).toString();
    const QString name = QFileInfo(local).fileName();
    StoreContext &context = m_manager.managedObjectContext();
    // A known name keeps its entry, sender and read state. Only its pages are counted anew, since
    // the earlier file may have been incomplete or gone.
    if (const std::optional<FaxListEntry> known = FaxListEntry::withFileName(context, name)) {
        countPages(known->handle(), local);
        return;
    }
    const std::optional<QVXFaxFileNames::Received> parsed = QVXFaxFileNames::Received::parse(name);
    if (!parsed)
        return;
    const FaxListEntry entry = FaxListEntry::insert(
        context, {{ListEntryKey::faxType, received}, {ListEntryKey::fileName, name}, {ListEntryKey::date, parsed->date}});
    if (!entry.isAlive())
        return;
    // Sender and pages are set only once the entry exists, since both work on its handle. Nothing
    // is saved in this method; the callback of countPages saves when the count arrives.
    setSender(entry.handle(), parsed->sender);
    countPages(entry.handle(), local);
}

void QVXFaxSynchronisation::refreshSentFaxes()
{
    if (QThread::currentThread() != thread()) {
        Log::error(QVXFritzDataManagerLogTag, QStringLiteral("reading the sent faxes refused: main thread only"));
        return;
    }
    const std::optional<QString> folder = QVXFritzDataManager::basePathForSentFaxes();
    if (!folder)
        return;
    const QStringList pdfs = QDir(*folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    const QSet<QString> present(pdfs.begin(), pdfs.end());
    StoreContext &context = m_manager.managedObjectContext();

    // The sent entries by file name; those whose PDF is gone go with it.
    const Result<QList<StoreContext::Row>> rows = context.rows(StoreEntity::FaxListEntry);
    // Going on without the rows would take every PDF for a new one and insert it a second time.
    if (!rows.ok())
        return;
    const int typeColumn = StoreEntities::attributeIndex(StoreEntity::FaxListEntry, ListEntryKey::faxType);
    const int nameColumn = StoreEntities::attributeIndex(StoreEntity::FaxListEntry, ListEntryKey::fileName);
    QHash<QString, EntryHandle> entries;
    for (const StoreContext::Row &row : *rows) {
        // Received entries must not be judged by this folder: without the test they would be
        // removed below for having no file here.
        if (!isSentType(row.values.value(typeColumn).toString()))
            continue;
        const QString fileName = row.values.value(nameColumn).toString();
        const EntryHandle entry{StoreEntity::FaxListEntry, row.rowId, context.generation()};
        // The first entry found for a name is kept; a second one with the same name is removed
        // just like one whose file has gone.
        if (present.contains(fileName) && !entries.contains(fileName))
            entries.insert(fileName, entry);
        else
            context.remove(entry);
    }

    // The copies by job.
    QHash<QString, QList<SentCopy>> jobs;
    for (const QString &fileName : pdfs) {
        std::optional<QVXFaxFileNames::Sent> name = QVXFaxFileNames::Sent::parse(fileName);
        if (!name)
            continue;
        // The same job number of two users gives two keys. A file name cannot contain the slash,
        // so the two fields cannot run together. The key has to be built before the parsed name is
        // moved from.
        const QString job = name->userName + QLatin1Char('/') + name->jobId;
        jobs[job].append({fileName, std::move(*name), entries.value(fileName)});
    }

    for (QList<SentCopy> &copies : jobs) {
        std::sort(copies.begin(), copies.end(), olderCopy);
        // Entries of failed attempts a newer copy replaces; the newer copies take them over.
        QList<EntryHandle> replaced;
        // The loop stops before the last copy, so the newest attempt survives even if it failed.
        // Failures at 10:00 and 10:05 followed by a success at 10:10 lose the first two files; a
        // success at 10:00 followed by a failure at 10:05 keeps both.
        for (qsizetype i = 0; i + 1 < copies.size(); ++i) {
            const SentCopy &copy = copies.at(i);
            if (!copy.name.failed)
                continue;
            if (!QFile::remove(*folder + QLatin1Char('/') + copy.fileName))
                Log::error(QVXFritzDataManagerLogTag,
                           QStringLiteral("the failed attempt %1 of a job sent since could not be removed").arg(copy.fileName));
            if (!copy.entry.isNull())
                replaced.append(copy.entry);
            // The empty name marks the copy as dropped for the next loop, even when its file could
            // not be removed. Such a file is met again at the next refresh, where its removal is
            // tried once more.
            copies[i].fileName.clear();
        }
        for (const SentCopy &copy : std::as_const(copies)) {
            // A copy that already has an entry is left as it is, so its read state and looked-up
            // data survive the refresh.
            if (copy.fileName.isEmpty() || !copy.entry.isNull())
                continue;
            const QVariantMap values{
                {ListEntryKey::faxType, copy.name.failed ? failed : sent},
                {ListEntryKey::fileName, copy.fileName},
                {ListEntryKey::date, copy.name.date},
                {ListEntryKey::userName, copy.name.userName},
                {ListEntryKey::jobId, copy.name.jobId},
                {ListEntryKey::documentName, copy.name.documentName},
                {ListEntryKey::unread, !copy.name.failed},
                {ListEntryKey::pageCount, QVariant()},
            };
            EntryHandle entry;
            // The latest replaced entry is used first: after failures at 10:00 and 10:05 the
            // success of 10:10 takes over the 10:05 entry, and the 10:00 one is removed as a
            // leftover below. The page count goes back to null until countPages has its answer.
            if (!replaced.isEmpty()) {
                entry = replaced.takeLast();
                context.setValues(entry, values);
            } else {
                entry = context.insert(StoreEntity::FaxListEntry, values);
            }
            if (entry.isNull())
                continue;
            setSender(entry, copy.name.number);
            countPages(entry, *folder + QLatin1Char('/') + copy.fileName);
        }
        for (const EntryHandle &left : std::as_const(replaced))
            context.remove(left);
    }
    m_manager.saveChanges();
}

// Fills either the number or the name and empties the other. The results of an earlier lookup are
// emptied too, because an entry taken over from a failed attempt may still carry them. "*123#" is
// stored as a number and looked up; "Dr. Muster", and also an empty sender, goes into the name
// without a lookup.
void QVXFaxSynchronisation::setSender(const EntryHandle &entry, const QString &sender)
{
    StoreContext &context = m_manager.managedObjectContext();
    const bool isNumber = QVXFaxFileNames::isTelephoneNumber(sender);
    context.setValues(entry, {{ListEntryKey::remotePhoneNumber, isNumber ? QVariant(sender) : QVariant()},
                              {ListEntryKey::name, isNumber ? QVariant() : QVariant(sender)},
                              {ListEntryKey::normalizedRemotePhoneNumber, QVariant()},
                              {ListEntryKey::area, QVariant()},
                              {ListEntryKey::addressbookLabel, QVariant()},
                              {ListEntryKey::addressbookURI, QVariant()},
                              {ListEntryKey::isResolved, false}});
    if (isNumber && m_lookupStarter)
        m_lookupStarter(context, {entry}, sender);
}

void QVXFaxSynchronisation::countPages(const EntryHandle &entry, const QString &path)
{
    QVXFritzDataManager *manager = &m_manager;
    m_pageCounter.count(path, [manager, entry](int pages) {
        StoreContext &context = manager->managedObjectContext();
        // The count arrives later, and the entry may have been deleted in the meantime. A PDF that
        // cannot be read gets 0 pages.
        if (!context.isAlive(entry))
            return;
        context.setValue(entry, ListEntryKey::pageCount, pages);
        manager->performOnMainThread([manager] { manager->saveChanges(); });
    });
}

// --- Deleting

void QVXFaxSynchronisation::deleteFax(const QList<EntryHandle> &entries)
{
    // File names, folders and the state in the box are gathered here, before the background work
    // starts, so that the work on the files needs nothing from the store.
    StoreContext &context = m_manager.managedObjectContext();
    const std::optional<QString> sentFolder = QVXFritzDataManager::basePathForSentFaxes();
    const std::optional<QString> receivedFolder = m_manager.basePathForReceivedFaxes();
    QList<EntryHandle> removed;
    QStringList files;
    QStringList onTheBox;
    for (const EntryHandle &handle : entries) {
        const FaxListEntry entry(&context, handle);
        if (handle.entity != StoreEntity::FaxListEntry || !entry.isAlive())
            continue;
        // Noted before the checks on name and folder, so an entry whose file cannot be located is
        // still taken out of the list.
        removed.append(handle);
        const QString fileName = entry.fileName();
        // A type other than "S" or "U", an empty one included, is treated as received, which
        // matches the choice of folder in the fax list.
        const bool isReceived = !isSentType(entry.faxType());
        const std::optional<QString> &folder = isReceived ? receivedFolder : sentFolder;
        if (!Paths::isPlainComponent(fileName) || !folder)
            continue;
        files.append(*folder + QLatin1Char('/') + fileName);
        // One the box no longer has needs no deleting there.
        if (isReceived && !entry.notInBox())
            onTheBox.append(fileName);
    }
    if (removed.isEmpty())
        return;
    // The PDFs go before their entries. Were the entries removed first, a refresh in between could
    // find a sent PDF without an entry and insert it again. A file that cannot be removed is
    // logged and does not hold up the others.
    startBackground(QStringLiteral("delete faxes"), [this, removed, files, onTheBox] {
        for (const QString &file : files) {
            QFile pdf(file);
            if (pdf.exists() && !pdf.remove())
                Log::error(QVXFritzDataManagerLogTag, QStringLiteral("%1 not removed: %2").arg(file, pdf.errorString()));
        }
        // The box is asked for its password only when a file is to be deleted there.
        const QString password = onTheBox.isEmpty() ? QString() : m_manager.fritzBox()->storagePassword();
        // The references point to data of the enclosing work, so run must not return before this
        // block has finished.
        m_mainThread.run([this, &removed, &onTheBox, &password] {
            StoreContext &context = m_manager.managedObjectContext();
            for (const EntryHandle &entry : removed)
                context.remove(entry);
            if (!onTheBox.isEmpty() && !faxURLPath().isEmpty()) {
                if (const Result<QString> folder = m_manager.URLStringForFilePath(faxURLPath()); folder.ok())
                    m_manager.curlFtp().deleteFiles(onTheBox, *folder, &m_manager, password, QVXFtpTagFaxDelete);
            }
            m_manager.saveChanges();
            m_manager.refreshFax();
        });
    });
}
