#include "wexmurefax/FaxConversionFilter.h"

#include "Platform/Paths.h"
#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/ProgramRun.h"
#include "wexmurefax/StatusLines.h"

#include <QDir>
#include <QFile>

#include <tiffio.h>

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

// The outcome of one step of the conversion.
enum class Step { Done, Unusable, Failed };

// Runs one converter; a converter that ends with an error on the document
// makes it Unusable, one that does not start or ends abnormally Failed.
Step convertWith(const QString &program, const QStringList &arguments)
{
    const QString name = program.section(QLatin1Char('/'), -1);
    debug(QStringLiteral("command: ") + ProgramRun::commandLine(program, arguments));
    const ProgramRun run = runProgram(program, arguments, [] { return stopRequested.load(); });
    for (const QByteArray &line : run.output.split('\n')) {
        if (!line.trimmed().isEmpty())
            debug(name + QStringLiteral(": ") + QString::fromLocal8Bit(line));
    }
    if (run.stopped) {
        debug(QStringLiteral("job is cancelled"));
        return Step::Failed;
    }
    if (!run.started || run.exitCode < 0) {
        StatusLines::write(QStringLiteral("ERROR: %1 %2").arg(name, run.started ? QStringLiteral("ended abnormally")
                                                                                 : QStringLiteral("did not start")));
        return Step::Failed;
    }
    if (run.exitCode != 0) {
        debug(QStringLiteral("The document could not be converted to fax pages (%1 ended with %2)").arg(name).arg(run.exitCode));
        return Step::Unusable;
    }
    return Step::Done;
}

bool near(double value, double wanted) { return value >= wanted * 0.98 && value <= wanted * 1.02; }

// Whether every page is a fax page already: one bit per pixel, 1,728 pixels
// wide, at 204 by 98 or 196 dpi. Such pages are only re-encoded, never redrawn.
bool hasFaxPages(const QString &path)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tiff)
        return false;
    bool fax = true;
    do {
        uint32_t width = 0;
        uint16_t bits = 0, samples = 1, unit = RESUNIT_INCH;
        float x = 0, y = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y);
        const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        fax = bits == 1 && samples == 1 && width == FaxPageWidth && near(x * perInch, 204)
              && (near(y * perInch, 98) || near(y * perInch, 196));
    } while (fax && TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return fax;
}

// Ghostscript's fax pages of a PDF.
Step pagesOfPdf(const FaxPageFormat &format, const QString &document, const QString &pages)
{
    return convertWith(GhostscriptProgram, ghostscriptArguments(format, document, pages));
}

// Every page of a TIFF: fax pages re-encoded as one-dimensional G3, anything
// else drawn anew through a PDF of it.
Step pagesOfTiff(const FaxPageFormat &format, const QString &document, const QString &pages, const QString &pdf)
{
    if (hasFaxPages(document))
        return convertWith(TiffcpProgram, {QStringLiteral("-c"), QStringLiteral("g3:1d:fill"), document, pages});
    if (const Step step = convertWith(Tiff2pdfProgram, {QStringLiteral("-o"), pdf, document}); step != Step::Done)
        return step;
    return pagesOfPdf(format, pdf, pages);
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
        if (const VoidResult copied = BackendFiles::copyToNewFile(input, document); !copied.ok()) {
            StatusLines::write(QStringLiteral("ERROR: unable to write to temporary file: ")
                               + copied.error().localizedDescription());
            return 1;
        }
    }

    const FaxPageFormat format = FaxPageFormat::fromOptions(CupsJobOptions::parse(argv[5]));
    const QString pages = work.file(QStringLiteral("pages.tiff"));
    const Step step = BackendFiles::isTiffFile(document) ? pagesOfTiff(format, document, pages, work.file(QStringLiteral("pages.pdf")))
                                                         : pagesOfPdf(format, document, pages);
    if (step == Step::Failed)
        return 1;
    // A document that gives no pages passes nothing on, says why in DEBUG lines
    // and counts as converted: the backend then cancels the job with the one
    // ERROR line CUPS shows for it (for a failed filter CUPS shows only "Filter
    // failed" and stops the job, to be retried in vain).
    if (step == Step::Unusable)
        return 0;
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
