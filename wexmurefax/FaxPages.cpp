#include "wexmurefax/FaxPages.h"

#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/JobWorkFolder.h"
#include "wexmurefax/ProgramRun.h"
#include "wexmurefax/StatusLines.h"

#include <QFile>

#include <unistd.h>

namespace {

QVXError preparationError(const QString &text)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput, text);
}

void reportOutput(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        if (!line.trimmed().isEmpty())
            StatusLines::debug(QString::fromLocal8Bit(line));
    }
}

} // namespace

FaxPages::FaxPages(QString folder, std::function<bool()> cancelled)
    : m_folder(std::move(folder)), m_cancelled(std::move(cancelled))
{
}

bool FaxPages::isTiffFile(const QString &path)
{
    const Result<BackendFiles::FileDescriptor> file = BackendFiles::openRegularFile(path);
    if (!file.ok())
        return false;
    char head[4];
    if (::read(file->get(), head, sizeof head) != sizeof head)
        return false;
    const QByteArray magic(head, sizeof head);
    return magic == QByteArrayLiteral("II*\0") || magic == QByteArrayLiteral("MM\0*");
}

QString FaxPages::pagePath(int page) const
{
    return m_folder + QLatin1Char('/') + QLatin1String(JobWorkFolder::PagePrefix) + QString::asprintf("%04d", page);
}

Result<int> FaxPages::convert(const QString &jobData, const FaxPageFormat &format)
{
    removePages();
    if (!isTiffFile(jobData))
        return preparationError(QStringLiteral("the job data is no TIFF file"));
    const QStringList arguments = format.efixResolutionArguments()
        + QStringList{QStringLiteral("-n"), m_folder + QLatin1Char('/') + QLatin1String(JobWorkFolder::PagePrefix) + QStringLiteral("%04d")}
        + format.efixPaperArguments()
        + QStringList{jobData};
    StatusLines::debug(QStringLiteral("command: ") + ProgramRun::commandLine(EfixProgram, arguments));
    const ProgramRun run = runProgram(EfixProgram, arguments, m_cancelled);
    reportOutput(run.output);
    StatusLines::debug(QStringLiteral("result efix %1").arg(run.exitCode));
    while (m_pages < MaxPages && BackendFiles::openRegularFile(pagePath(m_pages + 1)).ok())
        ++m_pages;
    if (!run.succeeded())
        return preparationError(run.started ? QStringLiteral("efix failed") : QStringLiteral("efix did not start"));
    if (m_pages == 0)
        return preparationError(QStringLiteral("efix made no page"));
    StatusLines::debug(QStringLiteral("efix created pages 1 to %1").arg(m_pages));
    return m_pages;
}

VoidResult FaxPages::join(int first, int last, const QString &output) const
{
    QFile::remove(output);
    QStringList arguments;
    for (int page = first; page <= last; ++page)
        arguments.append(pagePath(page));
    arguments.append(output);
    StatusLines::debug(QStringLiteral("command: ") + ProgramRun::commandLine(TiffcpProgram, arguments));
    const ProgramRun run = runProgram(TiffcpProgram, arguments, m_cancelled);
    reportOutput(run.output);
    StatusLines::debug(QStringLiteral("result tiffcp: %1").arg(run.exitCode));
    if (!run.succeeded() || !isTiffFile(output))
        return preparationError(QStringLiteral("tiffcp failed"));
    return {};
}

void FaxPages::removePages()
{
    for (int page = 1; page <= MaxPages && QFile::remove(pagePath(page)); ++page) {
    }
    m_pages = 0;
}
