#pragma once

#include "wexmurefax/FaxJobContext.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <chrono>

// Keys and name of the resume store: a property list whose root holds
// "Jobs" (job -> pages of the current copy the far end confirmed) and
// "Updated" (job -> when that count last changed).
inline const QString QVXJobStoreFileName = QStringLiteral("de.talvoren.wexmurefax.jobstore");
inline const QString QVXJobStoreJobsKey = QStringLiteral("Jobs");
inline const QString QVXJobStoreUpdatedKey = QStringLiteral("Updated");

// The resume store: how many pages of the current copy of a job the far end
// has confirmed, so that a retry of the job sends only the pages after them.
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
    void setJobStartPage(int count);
    void removeJobStartPage();

private:
    // The job's "job-uuid" when CUPS gave one (job ids start again after the
    // spool is cleared), else its job id.
    QString key() const;
    bool isFresh(const QVariantMap &root, const QString &key, const QDateTime &now) const;
    void dropExpired(QVariantMap &root, const QDateTime &now) const;

    FaxJobContext m_job;
};
