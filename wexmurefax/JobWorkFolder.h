#pragma once

#include "Platform/Result.h"

#include <QString>

// The folder of one job run: a new folder in CUPS's temporary folder that only
// the backend may list or change (mode 0711). It holds the job data as received, the
// pages of one copy and the pages an attempt sends, and the converters'
// folder, where efix and tiffcp (running as an unprivileged account, which
// owns it) read their input and write the page files. Everything is removed
// at the end of the run.
class JobWorkFolder
{
public:
    static constexpr char JobDataName[] = "job";
    static constexpr char DocumentName[] = "document.tiff";
    static constexpr char SendName[] = "send.tiff";
    // In the converters' folder.
    static constexpr char ConvertName[] = "convert";
    static constexpr char InputName[] = "input";
    static constexpr char JoinedName[] = "joined.tiff";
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
