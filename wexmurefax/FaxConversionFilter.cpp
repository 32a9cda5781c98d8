#include "wexmurefax/FaxConversionFilter.h"

#include "Platform/Paths.h"
#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/ProgramRun.h"
#include "wexmurefax/StatusLines.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace FaxConversionFilter {
namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void debug(const QString &text) { StatusLines::write(QByteArray(DebugPrefix) + text.toUtf8()); }

// A folder only this process uses, in CUPS's temporary folder, removed with everything in it.
class WorkFolder
{
public:
    WorkFolder()
    {
        QByteArray pattern = QFile::encodeName(Paths::temporaryFolder() + QStringLiteral("/parlovo-faxfilter-XXXXXX"));
        if (::mkdtemp(pattern.data()))
            m_path = QFile::decodeName(pattern);
    }
    ~WorkFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString file(const QString &name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
};

VoidResult copyToNewFile(int from, const QString &path)
{
    BackendFiles::FileDescriptor to(
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to.isValid())
        return posixError(errno, QStringLiteral("Cannot create \"%1\"").arg(path));
    return BackendFiles::copyContents(from, to.get());
}

void reportProgramOutput(const QByteArray &output)
{
    for (const QByteArray &line : output.split('\n')) {
        if (!line.trimmed().isEmpty())
            debug(QStringLiteral("gs: ") + QString::fromLocal8Bit(line));
    }
}

} // namespace

QStringList ghostscriptArguments(const FaxPageFormat &format, const QString &input, const QString &output)
{
    return QStringList{QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
                       QStringLiteral("-dNOPAUSE"), QStringLiteral("-sstdout=%stderr"), QStringLiteral("-sDEVICE=tiffg3")}
        + format.ghostscriptPageArguments()
        + QStringList{QStringLiteral("-sOutputFile=") + output, QStringLiteral("-f"), input};
}

void requestStop() { stopRequested = true; }

int run(int argc, const char *const *argv, int input, int output)
{
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argc > 0 ? argv[0] : "parlovo-faxfilter");
        return 1;
    }
    const WorkFolder work;
    if (!work.isValid()) {
        StatusLines::write(QByteArrayLiteral("ERROR: unable to create temporary file: ") + std::strerror(errno));
        return 1;
    }

    QString document = argc == 7 ? QFile::decodeName(argv[6]) : QString();
    if (document.isEmpty()) {
        document = work.file(QStringLiteral("document"));
        if (const VoidResult copied = copyToNewFile(input, document); !copied.ok()) {
            StatusLines::write(QStringLiteral("ERROR: unable to write to temporary file: ")
                               + copied.error().localizedDescription());
            return 1;
        }
    }

    const FaxPageFormat format = FaxPageFormat::fromOptions(CupsJobOptions::parse(argv[5]));
    const QString pages = work.file(QStringLiteral("pages.tiff"));
    const QStringList arguments = ghostscriptArguments(format, document, pages);
    debug(QStringLiteral("command: ") + ProgramRun::commandLine(GhostscriptProgram, arguments));
    const ProgramRun converted = runProgram(GhostscriptProgram, arguments, [] { return stopRequested.load(); });
    reportProgramOutput(converted.output);
    if (converted.stopped) {
        debug(QStringLiteral("job is cancelled"));
        return 1;
    }
    if (!converted.started || converted.exitCode < 0) {
        StatusLines::write(converted.started ? QByteArrayLiteral("ERROR: Ghostscript ended abnormally")
                                             : QByteArrayLiteral("ERROR: Ghostscript did not start"));
        return 1;
    }
    // A document that gives no pages passes nothing on, says why in DEBUG lines
    // and counts as converted: the backend then cancels the job with the one
    // ERROR line CUPS shows for it (for a failed filter CUPS shows only "Filter
    // failed" and stops the job, to be retried in vain).
    if (converted.exitCode != 0) {
        debug(QStringLiteral("The document could not be converted to fax pages (Ghostscript ended with %1)").arg(converted.exitCode));
        return 0;
    }
    const Result<BackendFiles::FileDescriptor> result = BackendFiles::openRegularFile(pages);
    if (!result.ok() || ::lseek(result->get(), 0, SEEK_END) <= 0) {
        debug(QStringLiteral("The document has no pages to fax"));
        return 0;
    }
    ::lseek(result->get(), 0, SEEK_SET);
    if (const VoidResult copied = BackendFiles::copyContents(result->get(), output); !copied.ok()) {
        debug(QStringLiteral("passing the pages on failed: ") + copied.error().localizedDescription());
        return 1;
    }
    return 0;
}

} // namespace FaxConversionFilter
