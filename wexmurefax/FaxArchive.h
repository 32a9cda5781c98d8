#pragma once

#include "Platform/Result.h"
#include "wexmurefax/FaxJobContext.h"

#include <QDateTime>
#include <QString>

// The archived copy of a job: the job file as it stood at the end of the run,
// left in the printing user's subfolder of the shared fax folder for that
// user's application, which turns it into a PDF of the same base name.
//
// Name: user_job_yyyy.MM.dd_hh.mm.ss_number_title.tiff, with "_U" before the
// extension when the job failed. The readers split the name at "_": user, job
// and number carry none, and the title never ends in a field "U".
class FaxArchive
{
public:
    static constexpr qsizetype MaxNameBytes = 255;

    explicit FaxArchive(FaxJobContext job);

    // The name at `time` (local time); empty when user and number leave no room within MaxNameBytes.
    QString archivedCopyName(const QDateTime &time, const QString &number, bool success) const;

    // <shared fax folder>/<user>: made with the user's ownership and mode 0700.
    QString userFolderPath() const;

    // Writes the copy under a hidden name, owned by the user with mode 0600, and
    // renames it into place, so the application never sees half a copy. The
    // copy's name; nothing happens (and the name is empty) without a job file.
    Result<QString> copyFaxFile(const QString &jobFile, const QString &number, bool success) const;

    // Removes the copy a failed attempt of this job left under `name` (a later
    // attempt's copy replaces it); any other name is refused.
    VoidResult removeFailedCopy(const QString &name) const;

private:
    // "user_job_": what every copy of this job's name begins with.
    QString nameHead() const;

    FaxJobContext m_job;
};
