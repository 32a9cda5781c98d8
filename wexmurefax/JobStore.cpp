/*
 * Keeps the progress of fax jobs in one property list that several backend processes share. On
 * disk the values are grouped by table and then by job, while the code works on one job's values
 * by table; entryOf() and putEntry() convert between the two. Changes run as folder check, lock,
 * read, alter, expire, write; reads take no lock and rely on the file being replaced whole.
 * Failures do not reach the caller: a read answers as if there were no entry, and a failed write
 * leaves a debug line.
 */
#include "wexmurefax/JobStore.h"

#include "Platform/Clock.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"
#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/StatusLines.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <climits>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>

namespace {

// The lock has a file of its own because each write replaces the store. A lock on the store would
// stay with the replaced file, and a second writer could lock the new one at the same time.
const QString LockFileSuffix = QStringLiteral(".lock");

// The store's folder, made when missing; refused unless only this account can write it.
VoidResult prepareFolder()
{
    const QString folder = Paths::faxResumeStoreFolder();
    if (const VoidResult made = Paths::ensureFolder(folder, 0700); !made.ok())
        return made;
    return BackendFiles::checkPrivateFolder(folder);
}

// Held while the store is read, changed and written.
class StoreLock
{
public:
    // There is no unlock call: the lock lasts as long as the descriptor stays open, so the object
    // has to live until the store is written. Callers check state() first, as the constructor can
    // fail.
    StoreLock()
    {
        const QByteArray path = QFile::encodeName(JobStore::cacheFilePath() + LockFileSuffix);
        // O_NOFOLLOW refuses a symlink in the lock's place, and O_CLOEXEC keeps the descriptor out
        // of started programs, which would otherwise hold the lock on.
        m_fd = BackendFiles::FileDescriptor(::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!m_fd.isValid()) {
            m_error = posixError(errno, QStringLiteral("Cannot open the lock of the resume store"));
            return;
        }
        // flock waits for the other backends; a signal can break off the wait, which is then taken
        // up again.
        while (::flock(m_fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = posixError(errno, QStringLiteral("Cannot lock the resume store"));
                return;
            }
        }
    }

    VoidResult state() const { return m_error ? VoidResult(*m_error) : VoidResult(); }

private:
    BackendFiles::FileDescriptor m_fd;
    std::optional<QVXError> m_error;
};

// The store's root dictionary; a missing, unreadable or malformed store counts as empty.
QVariantMap readStore()
{
    const Result<QByteArray> contents = BackendFiles::readRegularFile(JobStore::cacheFilePath());
    if (!contents.ok()) {
        // Having no store yet is normal and is not logged.
        if (contents.error().code() != ENOENT || contents.error().domain() != QVXPOSIXErrorDomain)
            StatusLines::debug(QStringLiteral("ignoring the resume store: %1").arg(contents.error().localizedDescription()));
        return {};
    }
    const Result<QVariant> parsed = PropertyList::parse(contents.value());
    // A writer goes on from the empty map returned here, so its next write replaces the damaged
    // store.
    if (!parsed.ok() || parsed->typeId() != QMetaType::QVariantMap) {
        StatusLines::debug(QStringLiteral("ignoring a damaged resume store"));
        return {};
    }
    return parsed->toMap();
}

void writeStore(const QVariantMap &root)
{
    const VoidResult written = PropertyList::writeFile(JobStore::cacheFilePath(), root, 0600);
    if (!written.ok())
        StatusLines::debug(QStringLiteral("writing cache was unsuccessful, probably no write rights"));
}

void reportUnwritable(const QVXError &error)
{
    StatusLines::debug(QStringLiteral("writing cache was unsuccessful, probably no write rights (%1)")
                           .arg(error.localizedDescription()));
}

// A new table has to be listed here, or entryOf() would not read it, putEntry() would not write it
// and dropExpired() would not clear it.
const QStringList EntryTables = {QVXJobStoreJobsKey, QVXJobStoreCopiesKey, QVXJobStoreUsersKey, QVXJobStoreArchivedKey,
                                  QVXJobStoreUpdatedKey};

// The job's values, by table.
QVariantMap entryOf(const QVariantMap &root, const QString &key)
{
    // With "Jobs" holding 3 and "Users" holding "anna" under this key, the result is Jobs -> 3,
    // Users -> "anna"; tables without the key are left out.
    QVariantMap entry;
    for (const QString &table : EntryTables) {
        const QVariantMap values = root.value(table).toMap();
        if (values.contains(key))
            entry.insert(table, values.value(key));
    }
    return entry;
}

// Replaces the job's values; tables left without entries are dropped.
void putEntry(QVariantMap &root, const QString &key, const QVariantMap &entry)
{
    // The old value goes first, so a table missing from `entry` loses the job's value, and an
    // empty `entry` deletes the job altogether.
    for (const QString &table : EntryTables) {
        QVariantMap values = root.value(table).toMap();
        values.remove(key);
        if (entry.contains(table))
            values.insert(key, entry.value(table));
        if (values.isEmpty())
            root.remove(table);
        else
            root.insert(table, values);
    }
}

bool isFresh(const QVariantMap &entry, const QDateTime &now)
{
    const QVariant updated = entry.value(QVXJobStoreUpdatedKey);
    // An entry without a date is kept: it is dated when the store is next written.
    if (updated.typeId() != QMetaType::QDateTime)
        return true;
    // 24 * 30 hours are 720 hours or 2,592,000 seconds; an entry of exactly that age has expired.
    return updated.toDateTime().addSecs(std::chrono::seconds(JobStore::ExpiryAge).count()) > now;
}

bool belongsTo(const QVariantMap &entry, const QString &user)
{
    // An entry with no owner, or one that is not a string, belongs to nobody.
    const QVariant owner = entry.value(QVXJobStoreUsersKey);
    return owner.typeId() == QMetaType::QString && owner.toString() == user;
}

// Drops expired entries and values of no entry; dates the undated ones.
void dropExpired(QVariantMap &root, const QDateTime &now)
{
    // Keys are gathered from all the tables, as a damaged store may hold a user or date for a job
    // that "Jobs" does not list.
    QSet<QString> keys;
    for (const QString &table : EntryTables) {
        const QStringList tableKeys = root.value(table).toMap().keys();
        keys.unite(QSet<QString>(tableKeys.begin(), tableKeys.end()));
    }
    for (const QString &key : keys) {
        QVariantMap entry = entryOf(root, key);
        // The value in "Jobs" is what makes an entry count; without it the remaining values are
        // removed, however recent.
        if (!entry.contains(QVXJobStoreJobsKey) || !isFresh(entry, now)) {
            putEntry(root, key, {});
            continue;
        }
        if (entry.value(QVXJobStoreUpdatedKey).typeId() != QMetaType::QDateTime) {
            // Dating it now gives an undated entry the full expiry age from this write on.
            entry.insert(QVXJobStoreUpdatedKey, now);
            putEntry(root, key, entry);
        }
    }
}

} // namespace

JobStore::JobStore(FaxJobContext job) : m_job(std::move(job)) {}

QString JobStore::cacheFilePath() { return Paths::faxResumeStoreFolder() + QLatin1Char('/') + QVXJobStoreFileName; }

QString JobStore::key() const
{
    // Without a job id there is no key; reads then find nothing and changes return before they
    // touch the disk.
    if (m_job.jobID.isEmpty())
        return {};
    return m_job.jobUUID.isEmpty() ? m_job.jobID : m_job.jobID + QLatin1Char(' ') + m_job.jobUUID;
}

QVariant JobStore::storedValue(const QString &table) const
{
    const QString job = key();
    if (job.isEmpty())
        return {};
    // Reading checks the folder but does not create it; if the check fails, the job starts as if
    // nothing were stored.
    if (!BackendFiles::checkPrivateFolder(Paths::faxResumeStoreFolder()).ok())
        return {};
    const QVariantMap entry = entryOf(readStore(), job);
    if (!entry.contains(QVXJobStoreJobsKey) || !isFresh(entry, Clock::current()->now()))
        return {};
    if (!belongsTo(entry, m_job.uidName)) {
        StatusLines::debug(QStringLiteral("the resume entry of job %1 is another user's; ignored").arg(m_job.jobID));
        return {};
    }
    return entry.value(table);
}

int JobStore::storedCount(const QString &table) const
{
    const QVariant count = storedValue(table);
    // The setters cast to qint64 to match this type. Another type, a negative number or one above
    // INT_MAX counts as 0, which means starting from the beginning.
    if (count.typeId() != QMetaType::LongLong)
        return 0;
    const qint64 value = count.toLongLong();
    return value >= 0 && value <= INT_MAX ? static_cast<int>(value) : 0;
}

int JobStore::jobStartPage() const { return storedCount(QVXJobStoreJobsKey); }

int JobStore::jobStartCopy() const { return storedCount(QVXJobStoreCopiesKey); }

QString JobStore::archivedCopy() const
{
    const QVariant name = storedValue(QVXJobStoreArchivedKey);
    return name.typeId() == QMetaType::QString ? name.toString() : QString();
}

void JobStore::setJobStartPage(int count)
{
    if (key().isEmpty())
        return;
    StatusLines::debug(QStringLiteral("set job start page for job %1 to %2").arg(m_job.jobID).arg(count));
    update([count](QVariantMap &entry) { entry.insert(QVXJobStoreJobsKey, qint64(count)); });
}

void JobStore::setJobStart(int copy, int count)
{
    if (key().isEmpty())
        return;
    // `copy` counts finished copies and the message names the current one, so 1 finished copy is
    // logged as copy 2.
    StatusLines::debug(
        QStringLiteral("set job start page for job %1 to %2 of copy %3").arg(m_job.jobID).arg(count).arg(copy + 1));
    update([copy, count](QVariantMap &entry) {
        entry.insert(QVXJobStoreJobsKey, qint64(count));
        // Zero finished copies are stored as no value, which storedCount() reads back as 0.
        if (copy > 0)
            entry.insert(QVXJobStoreCopiesKey, qint64(copy));
        else
            entry.remove(QVXJobStoreCopiesKey);
    });
}

void JobStore::setArchivedCopy(const QString &name)
{
    // An empty job key needs no check here, since update() returns on it; the other setters test
    // it early to avoid a pointless debug line.
    update([&name](QVariantMap &entry) {
        if (name.isEmpty())
            entry.remove(QVXJobStoreArchivedKey);
        else
            entry.insert(QVXJobStoreArchivedKey, name);
    });
}

void JobStore::update(const std::function<void(QVariantMap &entry)> &change)
{
    const QString job = key();
    if (job.isEmpty())
        return;
    if (const VoidResult folder = prepareFolder(); !folder.ok())
        return reportUnwritable(folder.error());
    // Taken after the folder exists, because the lock file lies in it, and before the read, so
    // that no other backend's change is lost between read and write.
    const StoreLock lock;
    if (!lock.state().ok())
        return reportUnwritable(lock.state().error());

    const QDateTime now = Clock::current()->now();
    QVariantMap root = readStore();
    QVariantMap entry = entryOf(root, job);
    // What another user left under this job's key is not carried over.
    if (!belongsTo(entry, m_job.uidName))
        entry.clear();
    // Runs before owner and date are set, so `change` cannot override either.
    change(entry);
    // Setting an archived name can create the entry; without a page count dropExpired() would
    // delete it again below.
    if (!entry.contains(QVXJobStoreJobsKey))
        entry.insert(QVXJobStoreJobsKey, qint64(0));
    entry.insert(QVXJobStoreUsersKey, m_job.uidName);
    entry.insert(QVXJobStoreUpdatedKey, now);
    putEntry(root, job, entry);
    dropExpired(root, now);
    writeStore(root);
}

void JobStore::removeJobStartPage()
{
    const QString job = key();
    if (job.isEmpty())
        return;
    StatusLines::debug(QStringLiteral("removing job start page value for job %1").arg(m_job.jobID));
    if (const VoidResult folder = prepareFolder(); !folder.ok())
        return reportUnwritable(folder.error());
    const StoreLock lock;
    if (!lock.state().ok())
        return reportUnwritable(lock.state().error());

    QVariantMap root = readStore();
    // With no "Jobs" table there is no entry to remove, and the file is left unwritten.
    if (!root.contains(QVXJobStoreJobsKey))
        return;
    // Another user's entry stays; a job id belongs to one job at a time, so it can only be stale.
    if (belongsTo(entryOf(root, job), m_job.uidName))
        putEntry(root, job, {});
    // Old entries are cleared and the store is rewritten even when this job had no entry.
    dropExpired(root, Clock::current()->now());
    writeStore(root);
}
