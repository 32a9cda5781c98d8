/*
 * Turns a job's TIFF data into single fax pages and joins ranges of them into files to send.
 * convert copies the data into the converters' folder, runs efix there and counts the pages; join
 * runs tiffcp on some of them and copies the result back out. convert has to come first, since it
 * chooses the account that run and takeBack use and makes the pages that join names. The pages
 * stay on disk between calls until removePages or the next convert.
 */
#include "wexmurefax/FaxPages.h"

#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/JobWorkFolder.h"
#include "wexmurefax/StatusLines.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using BackendFiles::FileDescriptor;

namespace {

QVXError documentError(const QString &text)
{
    return QVXError(QVXPlatformErrorDomain, FaxPages::DocumentUnusable, text);
}

QVXError preparationError(const QString &text)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem, text);
}

void reportOutput(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        if (!line.trimmed().isEmpty())
            StatusLines::debug(QString::fromLocal8Bit(line));
    }
}

// Whether the account may pass through every folder above `path` (efix reports a
// file it cannot open only as a document without pages).
bool canReach(const QString &path, const ProgramAccount &account)
{
    QString folder = path;
    while (true) {
        // Cuts the last component each round: "/a/b/c" leads to "/a/b", "/a" and then an empty
        // string, which is examined as "/" and ends the loop.
        folder = folder.section(QLatin1Char('/'), 0, -2);
        struct stat info {};
        if (::stat(QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder).constData(), &info) != 0)
            return false;
        // Only one class of permission bits counts, as in the system's own check: an owner without
        // the search bit is refused even if others have it.
        const mode_t search = info.st_uid == account.uid ? S_IXUSR : info.st_gid == account.gid ? S_IXGRP : S_IXOTH;
        if (!(info.st_mode & search))
            return false;
        if (folder.isEmpty())
            return true;
    }
}

} // namespace

FaxPages::FaxPages(QString workFolder, std::function<bool()> cancelled)
    : m_workFolder(std::move(workFolder)), m_cancelled(std::move(cancelled))
{
}

QString FaxPages::convertFolder() const
{
    return m_workFolder + QLatin1Char('/') + QLatin1String(JobWorkFolder::ConvertName);
}

QString FaxPages::pagePath(int page) const
{
    // The four-digit padding must match the "%04d" pattern that convert passes to efix, or no page
    // would be found.
    return convertFolder() + QLatin1Char('/') + QLatin1String(JobWorkFolder::PagePrefix) + QString::asprintf("%04d", page);
}

VoidResult FaxPages::prepareConvertFolder()
{
    const Result<std::optional<ProgramAccount>> account = unprivilegedAccount();
    if (!account.ok())
        return account.error();
    // Kept for run and takeBack. When it is empty, takeBack expects the converted files to belong
    // to the backend's own user.
    m_account = *account;
    const QByteArray folder = QFile::encodeName(convertFolder());
    // An existing folder is accepted, so convert can run again in the same work folder.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return posixError(errno, QStringLiteral("Cannot create \"%1\"").arg(convertFolder()));
    // The owner is changed through the opened descriptor, so it applies to the folder that was
    // opened, whatever the name leads to by then.
    const Result<FileDescriptor> opened = BackendFiles::openFolder(convertFolder());
    if (!opened.ok())
        return opened.error();
    if (m_account && ::fchown(opened->get(), m_account->uid, m_account->gid) != 0)
        return posixError(errno, QStringLiteral("Cannot give \"%1\" to %2").arg(convertFolder(), m_account->name));
    // Without this check an unreachable folder would look like a document without pages, and the
    // job would be given up as unusable.
    if (m_account && !canReach(convertFolder(), *m_account))
        return preparationError(QStringLiteral("%1 cannot reach \"%2\"").arg(m_account->name, convertFolder()));
    return {};
}

ProgramRun FaxPages::run(const QString &program, const QStringList &arguments) const
{
    StatusLines::debug(QStringLiteral("command: ") + ProgramRun::commandLine(program, arguments)
                       + (m_account ? QStringLiteral(" (as %1)").arg(m_account->name) : QString()));
    const ProgramRun result = runProgram(program, arguments, m_cancelled, m_account);
    reportOutput(result.output);
    return result;
}

VoidResult FaxPages::takeBack(const QString &converted, const QString &output) const
{
    // Owner and link count are read from the same descriptor the copy is made from, so the file
    // examined is the file copied. A link count above 1 means the file also has another name,
    // possibly outside this folder.
    const Result<FileDescriptor> file = BackendFiles::openRegularFile(converted);
    if (!file.ok())
        return file.error();
    struct stat info {};
    if (::fstat(file->get(), &info) != 0)
        return posixError(errno, QStringLiteral("Cannot examine \"%1\"").arg(converted));
    const uid_t converter = m_account ? m_account->uid : ::geteuid();
    if (info.st_uid != converter || info.st_nlink != 1)
        return preparationError(QStringLiteral("\"%1\" is not the converters' own file").arg(converted));
    QFile::remove(output);
    return BackendFiles::copyToNewFile(file->get(), output);
}

Result<int> FaxPages::convert(const QString &jobData, const FaxPageFormat &format)
{
    // Pages left by an earlier run would be counted below: with five old pages and three new ones
    // the result would be 5.
    removePages();
    if (!BackendFiles::isTiffFile(jobData))
        return documentError(QStringLiteral("the job data is no TIFF file"));
    if (const VoidResult prepared = prepareConvertFolder(); !prepared.ok())
        return prepared.error();
    // The converters' own copy of the data: they cannot read the backend's.
    const QString input = convertFolder() + QLatin1Char('/') + QLatin1String(JobWorkFolder::InputName);
    {
        const Result<FileDescriptor> from = BackendFiles::openRegularFile(jobData);
        if (!from.ok())
            return from.error();
        QFile::remove(input);
        const VoidResult copied = m_account ? BackendFiles::copyToNewFile(from->get(), input, m_account->uid, m_account->gid)
                                            : BackendFiles::copyToNewFile(from->get(), input);
        if (!copied.ok())
            return copied.error();
    }
    const QStringList arguments = format.efixResolutionArguments()
        + QStringList{QStringLiteral("-n"), convertFolder() + QLatin1Char('/') + QLatin1String(JobWorkFolder::PagePrefix) + QStringLiteral("%04d")}
        + format.efixPaperArguments()
        + QStringList{input};
    const ProgramRun efix = run(EfixProgram, arguments);
    // The copy of the data is needed by efix alone, so it goes before the outcome is examined and
    // no return below leaves it behind.
    QFile::remove(input);
    StatusLines::debug(QStringLiteral("result efix %1").arg(efix.exitCode));
    // Counting stops at the first gap: with 0001 and 0002 present and 0003 missing, the count is
    // 2.
    while (m_pages < MaxPages && BackendFiles::openRegularFile(pagePath(m_pages + 1)).ok())
        ++m_pages;
    // This case is tested first so that a cancelled or crashed run is not blamed on the document,
    // which would rule out a retry.
    if (!efix.started || efix.stopped || efix.exitCode < 0)
        return preparationError(efix.started ? QStringLiteral("efix was ended") : QStringLiteral("efix did not start"));
    if (efix.exitCode != 0)
        return documentError(QStringLiteral("efix cannot read the document (it ended with %1)").arg(efix.exitCode));
    if (m_pages == 0)
        return documentError(QStringLiteral("efix made no page of it"));
    StatusLines::debug(QStringLiteral("efix created pages 1 to %1").arg(m_pages));
    return m_pages;
}

VoidResult FaxPages::join(int first, int last, const QString &output) const
{
    // Removed before anything can fail, so an unsuccessful join does not leave the file of an
    // earlier attempt to be sent.
    QFile::remove(output);
    const QString joined = convertFolder() + QLatin1Char('/') + QLatin1String(JobWorkFolder::JoinedName);
    QFile::remove(joined);
    QStringList arguments;
    // tiffcp takes its last argument as the destination. Pages 2 to 4 give the files 0002, 0003
    // and 0004, in sending order, then the joined file.
    for (int page = first; page <= last; ++page)
        arguments.append(pagePath(page));
    arguments.append(joined);
    const ProgramRun tiffcp = run(TiffcpProgram, arguments);
    StatusLines::debug(QStringLiteral("result tiffcp: %1").arg(tiffcp.exitCode));
    const VoidResult taken = tiffcp.succeeded() ? takeBack(joined, output) : VoidResult(preparationError(QStringLiteral("tiffcp failed")));
    QFile::remove(joined);
    // An error from takeBack is passed on unchanged; the TIFF check covers a tiffcp that reports
    // success but leaves something else.
    if (!taken.ok() || !BackendFiles::isTiffFile(output))
        return taken.ok() ? preparationError(QStringLiteral("tiffcp made no TIFF file")) : taken;
    return {};
}

void FaxPages::removePages()
{
    // The removal happens in the loop's condition and ends at the first page that is missing,
    // which suffices because efix numbers pages without gaps from 1.
    for (int page = 1; page <= MaxPages && QFile::remove(pagePath(page)); ++page) {
    }
    m_pages = 0;
}
