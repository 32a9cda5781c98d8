/*
 * Keeps a table of parsed cards under m_readMutex and publishes the people as an unchanging
 * snapshot under m_snapshotMutex. reload lists the files, parses just the new or altered ones side
 * by side, builds the next snapshot, swaps it in and emits changed. A folder watcher starts a
 * short timer that leads back to reload; watcher and timer are used on the book's own thread.
 * addPhoneValue edits one file and lets reload bring the result in. Searches hold a shared pointer
 * to a snapshot, so they need not wait for a reading to finish.
 */
#include "Platform/AddressBook/AddressBook.h"

#include "Platform/AddressBook/AddressBookLabels.h"
#include "Platform/AtomicFile.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <map>

namespace {

const QString LogTag = QStringLiteral("AddressBook");

// Larger files are no contact cards; they are skipped unread.
constexpr qint64 MaximumFileBytes = 16 * 1024 * 1024;
// A sync tool writes many files at once: read the folder once they are done.
constexpr int ReloadDelayMilliseconds = 150;

QVXError addressBookError(int code, const QString &text)
{
    return QVXError(QVXPlatformErrorDomain, code, text);
}

// Size, time and inode decide whether a card must be read again; the mode lets addPhoneValue write
// a file back with its permissions.
struct FileStatus
{
    qint64 size = -1;
    qint64 modifiedNanoseconds = 0;
    quint64 inode = 0;
    mode_t mode = 0;
};

// stat follows links, so a link to a plain file counts as a card. Folders and files that have
// vanished give none.
std::optional<FileStatus> statusOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Seconds and nanoseconds become one number, 2 s and 5 ns being 2000000005, so two edits
    // within one second can still differ. The mask keeps the permission bits and drops the file
    // type.
    return FileStatus{static_cast<qint64>(status.st_size),
                      static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                      static_cast<quint64>(status.st_ino), static_cast<mode_t>(status.st_mode & 07777)};
}

// The folder and its first level of sub-folders (vdir collections), hidden ones left out.
QStringList bookFolders(const QString &root)
{
    // The root is listed even when it does not exist; iterating it then simply finds nothing.
    QStringList folders{root};
    QDirIterator collections(root, QDir::Dirs | QDir::NoDotAndDotDot);
    while (collections.hasNext())
        folders.append(collections.next());
    return folders;
}

// The vCard files of the book's folders, hidden ones left out.
QStringList cardFiles(const QString &root)
{
    QStringList files;
    const QStringList filter{QStringLiteral("*.vcf")};
    for (const QString &path : bookFolders(root)) {
        QDirIterator cards(path, filter, QDir::Files);
        while (cards.hasNext())
            files.append(cards.next());
    }
    // Directory iteration promises no order of its own.
    std::sort(files.begin(), files.end());
    return files;
}

// The entries of `list` missing from `removed`, in their old order; updateWatches calls it both
// ways round to find what to drop and what to add.
QStringList without(const QStringList &list, const QStringList &removed)
{
    QStringList rest;
    for (const QString &entry : list) {
        if (!removed.contains(entry))
            rest.append(entry);
    }
    return rest;
}

// The whole of a card file. Plain system calls: QFile costs several times the
// parsing, and a first reading opens every file of the book.
Result<QByteArray> readCardFile(const QString &path)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return posixError(errno, QStringLiteral("Cannot open the file"));
    struct stat status {};
    // Checked on the open descriptor, so the answer belongs to the very file that is read, even if
    // the path has been replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return addressBookError(QVXPlatformErrorFileSystem, QStringLiteral("not a plain file"));
    }
    // A file of exactly 16777216 bytes is still read.
    if (status.st_size > MaximumFileBytes) {
        ::close(descriptor);
        return addressBookError(QVXPlatformErrorFileSystem,
                                QStringLiteral("larger than %1 bytes").arg(MaximumFileBytes));
    }
    QByteArray data;
    data.resize(qsizetype(status.st_size));
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t got = ::read(descriptor, data.data() + filled, size_t(data.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Saved first, since close may overwrite errno.
            const int error = errno;
            ::close(descriptor);
            return posixError(error, QStringLiteral("Cannot read the file"));
        }
        // The file shrank after fstat; the truncate below drops the part of the buffer that was
        // never filled.
        if (got == 0)
            break;
        filled += got;
    }
    ::close(descriptor);
    data.truncate(filled);
    return data;
}

QString folderFromSetting(const QVariant &value)
{
    const QString folder = value.toString().trimmed();
    return folder.isEmpty() ? AddressBook::defaultFolder() : folder;
}

// A line break inside a number or label would start another line of the vCard, so addPhoneValue
// refuses such text.
bool holdsControlCharacters(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// The next free "itemN" group of a document, for a custom label.
QString freeItemGroup(const VCardDocument &document)
{
    static const QRegularExpression item(QStringLiteral("^ITEM(\\d+)$"));
    // One above the highest number in use, without filling gaps: ITEM1 and ITEM4 give "item5", and
    // no such group at all gives "item1".
    int highest = 0;
    for (const VCardProperty &property : document.properties) {
        const QRegularExpressionMatch match = item.match(property.group);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toInt());
    }
    return QStringLiteral("item%1").arg(highest + 1);
}

} // namespace

// Null for an unknown id; otherwise the pointer is good only as long as the snapshot is held.
const AddressBookPerson *AddressBookSnapshot::personWithUniqueId(const QString &uniqueId) const
{
    const auto found = indexByUniqueId.constFind(uniqueId);
    return found == indexByUniqueId.constEnd() ? nullptr : &people.at(found.value());
}

// The empty first snapshot means m_snapshot is never null and gives reload a generation to count
// from. There is no watcher yet during this first reading, so its updateWatches call returns at
// once.
AddressBook::AddressBook(const QString &folder, QObject *parent)
    : QObject(parent), m_snapshot(std::make_shared<AddressBookSnapshot>()), m_folder(folder)
{
    reload();
    // The watcher is made on the thread that owns the book, once its event loop runs.
    QMetaObject::invokeMethod(this, &AddressBook::startWatching, Qt::QueuedConnection);
}

AddressBook::~AddressBook() = default;

QString AddressBook::defaultFolder()
{
    return Paths::userDataFolder() + QStringLiteral("/contacts");
}

// Made once, even if several threads ask together, and never deleted. The move to the
// application's thread comes last because an object can be moved only from the thread it lives on;
// the queued startWatching call moves along with it.
AddressBook *AddressBook::shared()
{
    static AddressBook *const book = [] {
        const std::shared_ptr<UserDefaults> defaults = UserDefaults::standard();
        auto *made = new AddressBook(folderFromSetting(defaults->value(QVXAddressBookFolder)));
        made->followFolderSetting(defaults);
        if (QCoreApplication *application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return book;
}

QString AddressBook::folder() const
{
    QMutexLocker locker(&m_readMutex);
    return m_folder;
}

void AddressBook::setFolder(const QString &folder)
{
    {
        // The block ends before reload, which takes the same non-recursive mutex and would
        // otherwise deadlock.
        QMutexLocker locker(&m_readMutex);
        if (folder == m_folder)
            return;
        m_folder = folder;
    }
    reload();
}

void AddressBook::followFolderSetting(const std::shared_ptr<UserDefaults> &defaults)
{
    // The earlier observation is ended first, so that after a second call only the newest defaults
    // steer the folder.
    m_folderSetting.cancel();
    m_defaults = defaults;
    m_folderSetting = defaults->observe(
        QVXAddressBookFolder, [this](const QVariant &value) { setFolder(folderFromSetting(value)); },
        UserDefaults::Observe::InitialAndNewValues);
}

std::shared_ptr<const AddressBookSnapshot> AddressBook::snapshot() const
{
    // Held just long enough to copy the pointer, not while anyone searches.
    QMutexLocker locker(&m_snapshotMutex);
    return m_snapshot;
}

QList<AddressBookPerson> AddressBook::people() const
{
    return snapshot()->people;
}

std::optional<AddressBookPerson> AddressBook::personWithUniqueId(const QString &uniqueId) const
{
    // This pointer keeps the person found below alive until it is copied, even if reload swaps the
    // snapshot meanwhile.
    const std::shared_ptr<const AddressBookSnapshot> current = snapshot();
    const AddressBookPerson *person = current->personWithUniqueId(uniqueId);
    return person ? std::optional<AddressBookPerson>(*person) : std::nullopt;
}

// Called by reload from several threads at once while m_readMutex is held, so it must not lock
// that mutex or change members. A none is stored in the file table as well, which keeps a bad file
// from being parsed and logged again until it changes.
std::optional<AddressBookPerson> AddressBook::readPerson(const QString &path) const
{
    const Result<QByteArray> data = readCardFile(path);
    if (!data.ok()) {
        Log::error(LogTag, QStringLiteral("skipped \"%1\": %2").arg(path, data.error().localizedDescription()));
        return std::nullopt;
    }
    const Result<VCardDocument> document = VCard::parse(*data);
    if (!document.ok()) {
        Log::error(LogTag, QStringLiteral("skipped \"%1\": %2").arg(path, document.error().localizedDescription()));
        return std::nullopt;
    }
    QStringList notes;
    AddressBookPerson person = AddressBookPerson::fromVCard(*document, &notes);
    for (const QString &note : notes)
        Log::notice(LogTag, QStringLiteral("\"%1\": %2").arg(path, note));
    person.filePath = path;
    // A card without a UID is known by its file name less the last suffix: "anna.b.vcf" gives
    // "anna.b".
    if (person.uniqueId.isEmpty())
        person.uniqueId = QFileInfo(path).completeBaseName();
    return person;
}

void AddressBook::reload()
{
    bool changedPeople = false;
    std::shared_ptr<AddressBookSnapshot> next;
    {
        // Held through the whole reading, so two reloads cannot mix their file tables.
        QMutexLocker locker(&m_readMutex);
        QHash<QString, FileEntry> files;
        QList<QPair<QString, FileStatus>> toRead;
        const QStringList paths = cardFiles(m_folder);
        files.reserve(paths.size());
        for (const QString &path : paths) {
            const std::optional<FileStatus> status = statusOf(path);
            // The file vanished after it was listed, or is not a plain file.
            if (!status)
                continue;
            const auto known = m_files.constFind(path);
            // An unchanged file keeps its earlier result, parsed or skipped, without being opened.
            if (known != m_files.constEnd() && known->size == status->size
                && known->modifiedNanoseconds == status->modifiedNanoseconds && known->inode == status->inode)
                files.insert(path, *known);
            else
                toRead.append({path, *status});
        }
        // Files are read and parsed side by side: a first reading may meet thousands.
        const QList<std::optional<AddressBookPerson>> read = QtConcurrent::blockingMapped(
            toRead, [this](const QPair<QString, FileStatus> &file) { return readPerson(file.first); });
        // blockingMapped returns its results in the order of its input, so index i is the same
        // file in both lists.
        for (qsizetype i = 0; i < toRead.size(); ++i) {
            const FileStatus &status = toRead.at(i).second;
            files.insert(toRead.at(i).first, FileEntry{status.size, status.modifiedNanoseconds, status.inode, read.at(i)});
        }
        changedPeople = !toRead.isEmpty();
        // With nothing to read, every entry came from the old table, so a different count can only
        // mean removed files: 3 cards less one gives 2 against 3. One removed and one added leaves
        // the count equal, but then toRead is not empty.
        changedPeople = changedPeople || files.size() != m_files.size();
        m_files = std::move(files);
        if (!changedPeople) {
            // updateWatches asks folder(), which takes this mutex again, so it must be free by
            // now.
            locker.unlock();
            watchCurrentFolders();
            return;
        }

        // Same order on every reading: by path.
        std::map<QString, const AddressBookPerson *> ordered;
        // The hash has no stable order, so the map sorts by path. Its pointers lead into m_files
        // and hold only while the lock is kept and the table stays unaltered.
        for (auto entry = m_files.constBegin(); entry != m_files.constEnd(); ++entry) {
            if (entry->person)
                ordered.emplace(entry.key(), &*entry->person);
        }
        next = std::make_shared<AddressBookSnapshot>();
        next->people.reserve(qsizetype(ordered.size()));
        for (const auto &[path, person] : ordered) {
            AddressBookPerson copy = *person;
            if (next->indexByUniqueId.contains(copy.uniqueId)) {
                // Two files with one UID: the later one is told apart by its path.
                Log::notice(LogTag, QStringLiteral("\"%1\" repeats the UID of another card").arg(path));
                // The path is taken relative to the book's folder, such as "work/anna.vcf".
                copy.uniqueId = QDir(m_folder).relativeFilePath(path);
            }
            // Must come before the append: the size is then the index the card is about to get, 0
            // for the first.
            next->indexByUniqueId.insert(copy.uniqueId, next->people.size());
            next->people.append(std::move(copy));
        }
    }
    {
        QMutexLocker locker(&m_snapshotMutex);
        // Read and replaced under one lock, so each published snapshot counts one higher than the
        // one it replaces.
        next->generation = m_snapshot->generation + 1;
        m_snapshot = next;
    }
    watchCurrentFolders();
    // Sent with no mutex held, so a directly connected slot may call folder() or snapshot(). It is
    // emitted on whichever thread ran reload.
    emit changed();
}

void AddressBook::watchCurrentFolders()
{
    // The watcher and its timer belong to the book's thread, while reload may run on another; from
    // there the update is queued.
    if (QThread::currentThread() == thread())
        updateWatches();
    else
        QMetaObject::invokeMethod(this, &AddressBook::updateWatches, Qt::QueuedConnection);
}

void AddressBook::startWatching()
{
    if (m_watcher)
        return;
    m_watcher = new QFileSystemWatcher(this);
    m_reloadTimer = new QTimer(this);
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(ReloadDelayMilliseconds);
    // Each event restarts the timer, so a burst ends in one reading: changes at 0, 100 and 200 ms
    // lead to one reload at about 350 ms.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_reloadTimer, qOverload<>(&QTimer::start));
    connect(m_reloadTimer, &QTimer::timeout, this, &AddressBook::reload);
    updateWatches();
    // Catches what changed between the first reading and the watch.
    reload();
}

// Watches the folder and its collections, or, while the folder is missing, the
// folder it will appear in.
void AddressBook::updateWatches()
{
    if (!m_watcher)
        return;
    // Takes m_readMutex, so no caller may hold it.
    const QString root = folder();
    QStringList wanted;
    if (QFileInfo(root).isDir())
        wanted = bookFolders(root);
    else if (const QString parent = QFileInfo(root).absolutePath(); QFileInfo(parent).isDir())
        wanted.append(parent);
    const QStringList watched = m_watcher->directories();
    // Only the differences are applied, which leaves folders already watched undisturbed; empty
    // lists are not passed on because Qt warns about them.
    if (const QStringList gone = without(watched, wanted); !gone.isEmpty())
        m_watcher->removePaths(gone);
    if (const QStringList added = without(wanted, watched); !added.isEmpty())
        m_watcher->addPaths(added);
}

// Finds the card through the snapshot but edits the file as it is on disk now, so changes made
// since the last reading are kept. A standard label becomes TYPE values, a custom one a second
// line tied to the number by a group.
VoidResult AddressBook::addPhoneValue(const QString &uniqueId, const QString &number, const QString &label)
{
    const QString value = number.trimmed();
    if (value.isEmpty() || label.isEmpty() || holdsControlCharacters(value) || holdsControlCharacters(label))
        return addressBookError(QVXPlatformErrorMalformedInput, QStringLiteral("A number and a label are needed."));
    const std::optional<AddressBookPerson> person = personWithUniqueId(uniqueId);
    if (!person)
        return addressBookError(QVXPlatformErrorFileSystem, QStringLiteral("The person is not in the address book."));

    {
        // Keeps this book's reload from reading between the steps below; other programs are not
        // held off. Released before the reload at the end, which locks it again.
        QMutexLocker locker(&m_readMutex);
        const QString &path = person->filePath;
        const std::optional<FileStatus> status = statusOf(path);
        const Result<QByteArray> read = readCardFile(path);
        if (!status || !read.ok())
            return addressBookError(QVXPlatformErrorFileSystem, QStringLiteral("Cannot read \"%1\".").arg(path));
        const QByteArray &data = *read;
        const Result<VCardDocument> document = VCard::parse(data);
        if (!document.ok())
            return document.error();

        const bool version4 = document->version == QLatin1String("4.0");
        const QString textValue = version4 ? QStringLiteral(";VALUE=text") : QString();
        const QStringList types = AddressBookLabels::typesForLabel(label);
        QStringList lines;
        if (!types.isEmpty()) {
            // For the work label and number 123, version 4.0 gets
            // "TEL;VALUE=text;TYPE=work,voice:123" and 3.0 gets "TEL;TYPE=WORK,VOICE:123".
            const QString typeList = version4 ? types.join(QLatin1Char(',')) : types.join(QLatin1Char(',')).toUpper();
            lines.append(QStringLiteral("TEL%1;TYPE=%2:%3").arg(textValue, typeList, VCard::escapeText(value)));
        } else {
            // The label "Boat" in a card without item groups gives "item1.TEL:123" and
            // "item1.X-ABLabel:Boat" in version 3.0.
            const QString group = freeItemGroup(*document);
            lines.append(QStringLiteral("%1.TEL%2:%3").arg(group, textValue, VCard::escapeText(value)));
            lines.append(QStringLiteral("%1.X-ABLabel:%2").arg(group, VCard::escapeText(label)));
        }
        // The lines are gathered in memory, so a failure at the second one leaves the file
        // untouched rather than with a number lacking its label.
        QByteArray edited = data;
        for (const QString &line : lines) {
            Result<QByteArray> withLine = VCard::withLineAppended(edited, line);
            if (!withLine.ok())
                return withLine.error();
            edited = *withLine;
        }
        if (const VoidResult written = AtomicFile::write(path, edited, status->mode); !written.ok())
            return written;
    }
    reload();
    return VoidResult::success();
}
