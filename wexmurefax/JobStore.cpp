#include "wexmurefax/JobStore.h"

#include "Platform/Clock.h"
#include "Platform/Paths.h"
#include "Platform/PropertyList.h"
#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/StatusLines.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>

namespace {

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
    StoreLock()
    {
        const QByteArray path = QFile::encodeName(JobStore::cacheFilePath() + LockFileSuffix);
        m_fd = BackendFiles::FileDescriptor(::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!m_fd.isValid()) {
            m_error = posixError(errno, QStringLiteral("Cannot open the lock of the resume store"));
            return;
        }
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
        if (contents.error().code() != ENOENT || contents.error().domain() != QVXPOSIXErrorDomain)
            StatusLines::debug(QStringLiteral("ignoring the resume store: %1").arg(contents.error().localizedDescription()));
        return {};
    }
    const Result<QVariant> parsed = PropertyList::parse(contents.value());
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

} // namespace

JobStore::JobStore(FaxJobContext job) : m_job(std::move(job)) {}

QString JobStore::cacheFilePath() { return Paths::faxResumeStoreFolder() + QLatin1Char('/') + QVXJobStoreFileName; }

QString JobStore::key() const { return m_job.jobUUID.isEmpty() ? m_job.jobID : m_job.jobUUID; }

bool JobStore::isFresh(const QVariantMap &root, const QString &key, const QDateTime &now) const
{
    const QVariant updated = root.value(QVXJobStoreUpdatedKey).toMap().value(key);
    // An entry without a date is kept: it is dated when the store is next written.
    if (updated.typeId() != QMetaType::QDateTime)
        return true;
    return updated.toDateTime().addSecs(std::chrono::seconds(ExpiryAge).count()) > now;
}

void JobStore::dropExpired(QVariantMap &root, const QDateTime &now) const
{
    QVariantMap jobs = root.value(QVXJobStoreJobsKey).toMap();
    QVariantMap copies = root.value(QVXJobStoreCopiesKey).toMap();
    QVariantMap updated = root.value(QVXJobStoreUpdatedKey).toMap();
    for (auto it = jobs.begin(); it != jobs.end();) {
        if (isFresh(root, it.key(), now)) {
            if (updated.value(it.key()).typeId() != QMetaType::QDateTime)
                updated.insert(it.key(), now);
            ++it;
        } else {
            updated.remove(it.key());
            it = jobs.erase(it);
        }
    }
    for (QVariantMap *table : {&updated, &copies}) {
        for (auto it = table->begin(); it != table->end();)
            it = jobs.contains(it.key()) ? std::next(it) : table->erase(it);
    }
    root.remove(QVXJobStoreJobsKey);
    root.remove(QVXJobStoreCopiesKey);
    root.remove(QVXJobStoreUpdatedKey);
    if (jobs.isEmpty())
        return;
    root.insert(QVXJobStoreJobsKey, jobs);
    root.insert(QVXJobStoreUpdatedKey, updated);
    if (!copies.isEmpty())
        root.insert(QVXJobStoreCopiesKey, copies);
}

int JobStore::storedCount(const QString &table) const
{
    const QString job = key();
    if (job.isEmpty())
        return 0;
    if (!BackendFiles::checkPrivateFolder(Paths::faxResumeStoreFolder()).ok())
        return 0;
    const QVariantMap root = readStore();
    if (!root.value(QVXJobStoreJobsKey).toMap().contains(job) || !isFresh(root, job, Clock::current()->now()))
        return 0;
    const QVariant count = root.value(table).toMap().value(job);
    if (count.typeId() != QMetaType::LongLong)
        return 0;
    const qint64 value = count.toLongLong();
    return value >= 0 && value <= INT_MAX ? static_cast<int>(value) : 0;
}

int JobStore::jobStartPage() const { return storedCount(QVXJobStoreJobsKey); }

int JobStore::jobStartCopy() const { return storedCount(QVXJobStoreCopiesKey); }

void JobStore::setJobStartPage(int count)
{
    if (key().isEmpty())
        return;
    StatusLines::debug(QStringLiteral("set job start page for job %1 to %2").arg(m_job.jobID).arg(count));
    store(0, count, true);
}

void JobStore::setJobStart(int copy, int count)
{
    if (key().isEmpty())
        return;
    StatusLines::debug(
        QStringLiteral("set job start page for job %1 to %2 of copy %3").arg(m_job.jobID).arg(count).arg(copy + 1));
    store(copy, count, false);
}

void JobStore::store(int copy, int count, bool keepCopy)
{
    const QString job = key();
    if (const VoidResult folder = prepareFolder(); !folder.ok())
        return reportUnwritable(folder.error());
    const StoreLock lock;
    if (!lock.state().ok())
        return reportUnwritable(lock.state().error());

    const QDateTime now = Clock::current()->now();
    QVariantMap root = readStore();
    QVariantMap jobs = root.value(QVXJobStoreJobsKey).toMap();
    QVariantMap copies = root.value(QVXJobStoreCopiesKey).toMap();
    QVariantMap updated = root.value(QVXJobStoreUpdatedKey).toMap();
    jobs.insert(job, qint64(count));
    if (!keepCopy && copy > 0)
        copies.insert(job, qint64(copy));
    else if (!keepCopy)
        copies.remove(job);
    updated.insert(job, now);
    root.insert(QVXJobStoreJobsKey, jobs);
    root.insert(QVXJobStoreCopiesKey, copies);
    root.insert(QVXJobStoreUpdatedKey, updated);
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
    if (!root.contains(QVXJobStoreJobsKey))
        return;
    QVariantMap jobs = root.value(QVXJobStoreJobsKey).toMap();
    jobs.remove(job);
    root.insert(QVXJobStoreJobsKey, jobs);
    dropExpired(root, Clock::current()->now());
    writeStore(root);
}
