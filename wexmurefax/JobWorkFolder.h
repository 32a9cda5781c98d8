#pragma once

#include "Platform/Result.h"

#include <QString>

// The folder of one job run: a new folder only the backend may enter (mode
// 0700) in CUPS's temporary folder, so no other account can slip a symlink in
// where efix and tiffcp write their files. It holds the job data as received,
// the page files, the pages of one copy and the pages an attempt sends, and is
// removed with them at the end of the run.
class JobWorkFolder
{
public:
    static constexpr char JobDataName[] = "job";
    static constexpr char DocumentName[] = "document.tiff";
    static constexpr char SendName[] = "send.tiff";
    static constexpr char PagePrefix[] = "page";  // page0001, page0002, ...

    JobWorkFolder() = default;
    ~JobWorkFolder();
    JobWorkFolder(const JobWorkFolder &) = delete;
    JobWorkFolder &operator=(const JobWorkFolder &) = delete;

    VoidResult create();

    QString path() const { return m_path; }
    QString jobData() const { return file(JobDataName); }
    QString document() const { return file(DocumentName); }
    QString send() const { return file(SendName); }

    // Removes everything the run left and the folder.
    void remove();

private:
    QString file(const char *name) const;

    QString m_path;
};
