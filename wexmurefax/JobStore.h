#pragma once

#include "wexmurefax/FaxJobContext.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

// Keys and name of the resume store: a property list whose root holds, per
// job entry, "Jobs" (pages of the current copy the far end confirmed),
// "Copies" (copies already sent whole, when more than none), "Users" (who
// printed the job), "Archived" (the name of the job's archived copy of a
// failed attempt, when there is one) and "Updated" (when the entry last changed).
inline const QString QVXJobStoreFileName = QStringLiteral("de.talvoren.wexmurefax.jobstore");
inline const QString QVXJobStoreJobsKey = QStringLiteral("Jobs");
inline const QString QVXJobStoreCopiesKey = QStringLiteral("Copies");
inline const QString QVXJobStoreUsersKey = QStringLiteral("Users");
inline const QString QVXJobStoreArchivedKey = QStringLiteral("Archived");
inline const QString QVXJobStoreUpdatedKey = QStringLiteral("Updated");

// The resume store: which copy of a job is being sent and how many of its
// pages the far end has confirmed, so that a retry of the job sends only the
// pages after them and never a copy that went through already.
//
// An entry belongs to one job of one user: it is found by the job id (which
// CUPS gives) together with the job's uuid (which the client may choose and
// every user may read), and it counts only for the user who printed the job.
// Backends of different jobs share the file; every change is made under a
// lock and written to a temporary file that replaces the store.
class JobStore
{
public:
    // Entries not changed for this long belong to jobs that are long gone.
    static constexpr std::chrono::hours ExpiryAge{24 * 30};

    explicit JobStore(FaxJobContext job);

    // <PARLOVO_ROOT>/var/cache/parlovo/de.talvoren.wexmurefax.jobstore
    static QString cacheFilePath();

    // The job's entry: "<job id> <uuid>", or the job id alone when CUPS gave no uuid.
    QString key() const;

    // The count stored for this job; 0 when there is none or the store cannot be read.
    int jobStartPage() const;
    // Keeps the copy as stored.
    void setJobStartPage(int count);
    // Copies of this job sent whole; 0 as jobStartPage.
    int jobStartCopy() const;
    // A copy begins: `copy` copies are done, `count` pages of the next one confirmed.
    void setJobStart(int copy, int count);
    // The name of the archived copy an earlier failed attempt of this job left; empty for none.
    QString archivedCopy() const;
    void setArchivedCopy(const QString &name);
    void removeJobStartPage();

private:
    // The job's value in `table`, when the job has an entry of its own user.
    QVariant storedValue(const QString &table) const;
    // The job's count in `table`, 0 as jobStartPage says.
    int storedCount(const QString &table) const;
    // Reads the store, lets `change` alter the job's entry (table -> value), writes it back.
    void update(const std::function<void(QVariantMap &entry)> &change);

    FaxJobContext m_job;
};
