#pragma once

#include "Platform/Result.h"
#include "wexmurefax/FaxPageFormat.h"
#include "wexmurefax/ProgramRun.h"

#include <QString>

#include <functional>
#include <optional>

// The fax pages of a job, made once from the job data and kept for every copy
// and attempt of the run: efix writes one TIFF file per page, and tiffcp joins
// the pages an attempt sends into one file. Both read what a user printed, so
// they run as the unprivileged account (when the backend is root) in the
// converters' folder of the job's work folder, which belongs to that account;
// the backend takes only regular files of that account back out of it.
class FaxPages
{
public:
    static constexpr int MaxPages = 9999;  // four digits in efix's page names
    inline static const QString EfixProgram = QStringLiteral("/usr/bin/efix");
    inline static const QString TiffcpProgram = QStringLiteral("/usr/bin/tiffcp");

    // Error codes: the document itself can never give fax pages (retrying is
    // pointless), or making them failed for another reason.
    static constexpr int DocumentUnusable = QVXPlatformErrorMalformedInput;

    // `workFolder` belongs to this job alone; `cancelled` ends a running program early.
    FaxPages(QString workFolder, std::function<bool()> cancelled);

    // Runs efix on the job data; the number of pages made. Data that is no
    // TIFF (efix would fax any other bytes as text), or from which efix makes no page (it exits 0 for unreadable and
    // 2-D TIFF input), is DocumentUnusable.
    Result<int> convert(const QString &jobData, const FaxPageFormat &format);
    int pageCount() const { return m_pages; }

    // Joins pages `first` to `last` (from 1) into `output` (a file of the backend's own).
    VoidResult join(int first, int last, const QString &output) const;

    void removePages();

private:
    QString convertFolder() const;
    QString pagePath(int page) const;
    VoidResult prepareConvertFolder();
    ProgramRun run(const QString &program, const QStringList &arguments) const;
    // Copies a file the converters wrote, if it is theirs, to a new file of ours.
    VoidResult takeBack(const QString &converted, const QString &output) const;

    QString m_workFolder;
    std::function<bool()> m_cancelled;
    std::optional<ProgramAccount> m_account;
    int m_pages = 0;
};
