#pragma once

#include "Platform/Result.h"
#include "wexmurefax/FaxPageFormat.h"

#include <QString>

#include <functional>

// The fax pages of a job, made once from the job data and kept for every copy
// and attempt of the run: efix writes one TIFF file per page into the job's
// private work folder, and tiffcp joins the pages an attempt sends into one file.
class FaxPages
{
public:
    static constexpr int MaxPages = 9999;  // four digits in efix's page names
    inline static const QString EfixProgram = QStringLiteral("/usr/bin/efix");
    inline static const QString TiffcpProgram = QStringLiteral("/usr/bin/tiffcp");

    // `folder` belongs to this job alone; `cancelled` ends a running program early.
    FaxPages(QString folder, std::function<bool()> cancelled);

    // Whether the file begins like a TIFF file ("II*\0" or "MM\0*"): efix takes
    // anything else for text and would fax the bytes as such.
    static bool isTiffFile(const QString &path);

    // Runs efix on the job data; the number of pages made. A run that makes no
    // page (efix exits 0 for missing, unreadable and 2-D TIFF input) is an error.
    Result<int> convert(const QString &jobData, const FaxPageFormat &format);
    int pageCount() const { return m_pages; }
    QString pagePath(int page) const;

    // Joins pages `first` to `last` (from 1) into `output` with tiffcp.
    VoidResult join(int first, int last, const QString &output) const;

    void removePages();

private:
    QString m_folder;
    std::function<bool()> m_cancelled;
    int m_pages = 0;
};
