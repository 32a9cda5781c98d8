#pragma once

#include "wexmurefax/FaxJobContext.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <chrono>

// Keys and name of the resume store: a property list whose root holds
// "Jobs" (job -> pages of the current copy the far end confirmed),
// "Copies" (job -> copies already sent whole, when more than none) and
// "Updated" (job -> when the entry last changed).
inline const QString QVXJobStoreFileName = QStringLiteral("de.talvoren.wexmurefax.jobstore");
inline const QString QVXJobStoreJobsKey = QStringLiteral("Jobs");
inline const QString QVXJobStoreCopiesKey = QStringLiteral("Copies");
inline const QString QVXJobStoreUpdatedKey = QStringLiteral("Updated");

// The resume store: which copy of a job is being sent and how many of its
// pages the far end has confirmed, so that a retry of the job sends only the
// pages after them and never a copy that went through already.
// Backends of different jobs share the file; every change is made under a lock
// and written to a temporary file that replaces the store.
class JobStore
{
public:
    // Entries not changed for this long belong to jobs that are long gone.
    static constexpr std::chrono::hours ExpiryAge{24 * 30};

    explicit JobStore(FaxJobContext job);

    // <PARLOVO_ROOT>/var/cache/parlovo/de.talvoren.wexmurefax.jobstore
    static QString cacheFilePath();

    // The count stored for this job; 0 when there is none or the store cannot be read.
    int jobStartPage() const;
    // Keeps the copy as stored.
    void setJobStartPage(int count);
    // Copies of this job sent whole; 0 as jobStartPage.
    int jobStartCopy() const;
    // A copy begins: `copy` copies are done, `count` pages of the next one confirmed.
    void setJobStart(int copy, int count);
    void removeJobStartPage();

private:
    // The job's "job-uuid" when CUPS gave one (job ids start again after the
    // spool is cleared), else its job id.
    QString key() const;
    // The job's value under `table`, 0 as jobStartPage says.
    int storedCount(const QString &table) const;
    void store(int copy, int count, bool keepCopy);
    bool isFresh(const QVariantMap &root, const QString &key, const QDateTime &now) const;
    void dropExpired(QVariantMap &root, const QDateTime &now) const;

    FaxJobContext m_job;
};
