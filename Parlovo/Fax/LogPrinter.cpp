/*
 * Turns the chosen fax jobs into a PDF with a web engine page and then writes it to a file or
 * passes it to a print preview. A job runs through begin(), load(), loaded(), rendered() and
 * finish(), with engine and dialog callbacks leading from one step to the next. m_stage tells
 * which step a callback may continue, and m_generation, raised in begin() and finish(), makes
 * callbacks of an ended job do nothing. Each path after a successful begin() has to reach
 * finish(), since only that sets the stage back to Idle and lets another job start.
 */
#include "Parlovo/Fax/LogPrinter.h"

#include "Parlovo/FaxList/QVXFaxPrinting.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"
#include "Platform/WebEngine/MemoryPageHandler.h"
#include "Platform/WebEngine/OffscreenWebPage.h"
#include "Platform/WebEngine/WebEngineSetup.h"
#include "Platform/WebEngine/WebOriginInterceptor.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

const QString tag = QStringLiteral("LogPrinter");
const QByteArray htmlType = QByteArrayLiteral("text/html;charset=UTF-8");
// setHtml goes through a data: address, which Chromium takes up to 2 MB long.
constexpr qsizetype maxDataUrlLength = 2 * 1024 * 1024;

// The data: address's length: every byte but the unreserved ones is percent-encoded.
qsizetype dataUrlLength(const QByteArray &contents)
{
    // The 1 is the comma between type and data, so an empty page counts 5 + 23 + 1 = 29. The text
    // "<p>" adds 3 + 1 + 3 = 7.
    qsizetype length = QByteArrayLiteral("data:").size() + htmlType.size() + 1;
    for (const char c : contents) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        length += unreserved ? 1 : 3;
    }
    return length;
}

QPageSize localePaper()
{
    const QLocale locale;
    // Canada and Mexico measure in metric units but use Letter paper, so they are named apart from
    // the US system. A British locale has an imperial system of its own and gets A4.
    const bool letter = locale.measurementSystem() == QLocale::ImperialUSSystem
        || locale.territory() == QLocale::Canada || locale.territory() == QLocale::Mexico;
    return QPageSize(letter ? QPageSize::Letter : QPageSize::A4);
}

QString today()
{
    return FaxLogXhtmlExporter::longDate(Clock::current()->now().toLocalTime().date());
}

} // namespace

// The limit, started once in load(), covers loading and rendering together. The stage check keeps
// it from ending a job that waits for the user in a dialog.
LogPrinter::LogPrinter(QObject *parent) : FaxLogPrinter(parent), m_limit(Clock::current()->createTimer([this] {
    if (m_stage == Stage::Loading || m_stage == Stage::Rendering) {
        Log::error(tag, QStringLiteral("The log was not laid out in time."));
        finish(Outcome::Failed, Localized::string(QStringLiteral("FaxLogPrintFailed")));
    }
}))
{
}

LogPrinter::~LogPrinter()
{
    // The preview paints on the printer.
    delete m_previewDialog;
}

QPrinter &LogPrinter::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageLayout(pageLayout());
    }
    return *m_printer;
}

void LogPrinter::previewAndPrint(const QString &pdfPath, const QString &title, QWidget *window,
                                 std::function<void(bool printed)> done)
{
    QPrinter &target = printer();
    target.setDocName(title);
    auto *preview = new QPrintPreviewDialog(&target, window);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::WindowModal);
    preview->setWindowTitle(title);
    // The preview asks for painting whenever it rebuilds its pages and again for the real print,
    // so the file at pdfPath has to exist until the dialog has finished.
    connect(preview, &QPrintPreviewDialog::paintRequested, preview,
            [pdfPath](QPrinter *painted) { QVXFaxPrinting::print(*painted, {pdfPath}); });
    // The preview accepts once it has printed.
    connect(preview, &QDialog::finished, this, [done = std::move(done)](int result) { done(result == QDialog::Accepted); });
    m_previewDialog = preview;
    preview->open();
}

QString LogPrinter::printJobTitle()
{
    return Localized::format(QStringLiteral("Fax Jobs - %@"), {today()});
}

QString LogPrinter::suggestedFileName()
{
    QString date = today();
    // A slash would be read as a folder separator: 1/5/2024 becomes 1-5-2024.
    date.replace(QLatin1Char('/'), QLatin1Char('-'));
    return Localized::format(QStringLiteral("Fax Jobs - %@.pdf"), {date});
}

QPageLayout LogPrinter::pageLayout()
{
    // The margins are left, top, right and bottom in points; Letter, 612 by 792, keeps 522 by 732
    // for the log. The engine's PDF and the printer both use this layout.
    return QPageLayout(localePaper(), QPageLayout::Portrait, QMarginsF(45, 30, 45, 30), QPageLayout::Point);
}

bool LogPrinter::begin(JobType type, Stage stage)
{
    if (printJobRunning()) {
        Log::info(tag, QStringLiteral("A print or save of the log runs already; this one is refused."));
        return false;
    }
    // The refusal above comes before any member changes, so the running job keeps its type, stage
    // and generation. The stage is set before the signal so that a slot asking printJobRunning()
    // gets true.
    m_type = type;
    m_stage = stage;
    ++m_generation;
    emit printJobRunningChanged(true);
    return true;
}

bool LogPrinter::savePDF()
{
    if (!begin(JobType::SavePdf, Stage::Choosing))
        return false;
    auto *dialog = new QFileDialog(m_window, Localized::string(QStringLiteral("FaxLogSaveLogAsPDF")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(Localized::string(QStringLiteral("FaxLogPdfFiles")));
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (QFileInfo(documents).isDir())
        dialog->setDirectory(documents);
    dialog->selectFile(suggestedFileName());
    m_fileDialog = dialog;
    const quint64 generation = m_generation;
    connect(dialog, &QFileDialog::finished, this, [this, dialog, generation](int result) {
        if (generation != m_generation || m_stage != Stage::Choosing)
            return;
        const QStringList chosen = dialog->selectedFiles();
        if (result != QDialog::Accepted || chosen.isEmpty()) {
            finish(Outcome::Cancelled);
            return;
        }
        m_pdfPath = chosen.first();
        // The stage has to change before load(): that can fail at once and finish the job, and a
        // stage set afterwards would leave it running for good.
        m_stage = Stage::Loading;
        load();
    });
    dialog->open();
    return true;
}

bool LogPrinter::savePDFTo(const QString &path)
{
    if (!begin(JobType::SavePdf, Stage::Loading))
        return false;
    m_pdfPath = path;
    // A failure inside load() can end the job before this returns. True therefore means only that
    // the job was started; how it ended comes with jobFinished().
    load();
    return true;
}

bool LogPrinter::print()
{
    if (!begin(JobType::Print, Stage::Loading))
        return false;
    m_pdfPath.clear();
    load();
    return true;
}

void LogPrinter::ensureProfile()
{
    if (m_profile)
        return;
    // The profile is given a bare pointer to the interceptor, so the interceptor is made first
    // and, by the order of the members, destroyed after the profile.
    m_interceptor = std::make_unique<WebOriginInterceptor>();
    m_interceptor->allowScheme(WebEngineSetup::memoryPageScheme);
    m_memoryPages = std::make_unique<MemoryPageHandler>();
    m_profile = WebEngineSetup::restrictedProfile(m_interceptor.get());
    m_memoryPagesInstalled = m_memoryPages->installOn(*m_profile);
}

void LogPrinter::load()
{
    if (const VoidResult ready = WebEngineSetup::ensureReady(); !ready.ok()) {
        Log::error(tag, ready.error().localizedDescription());
        finish(Outcome::Failed, Localized::string(QStringLiteral("FaxLogPrintFailed")));
        return;
    }
    ensureProfile();
    // A page of its own per job, so nothing a page of an earlier job reports can reach this one.
    m_page = std::make_unique<OffscreenWebPage>(m_profile.get());
    // The templates carry their styles; the page needs no script.
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    m_page->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    const quint64 generation = m_generation;
    connect(m_page.get(), &QWebEnginePage::loadFinished, this, [this, generation](bool ok) {
        if (generation == m_generation)
            loaded(ok);
    });
    // The jobs are handed over only now, so a setFaxJobs() call made while the file dialog was
    // open still counts.
    m_exporter.setFaxJobs(m_jobs);
    m_exporter.reloadData();
    const QByteArray page = m_exporter.xhtml().toUtf8();
    m_limit->start(timeLimit, false);
    // Escaping can triple the size, so the encoded length counts: 700,000 bytes that all need it
    // give 2,100,029, which is over the limit of 2,097,152.
    if (dataUrlLength(page) <= maxDataUrlLength) {
        m_page->setContent(page, QString::fromLatin1(htmlType));
        return;
    }
    if (!m_memoryPagesInstalled) {
        Log::error(tag, QStringLiteral("The log is too long to print: its page scheme was not registered at start."));
        finish(Outcome::Failed, Localized::string(QStringLiteral("FaxLogPrintFailed")));
        return;
    }
    m_servedPage = m_memoryPages->addPage(page, htmlType);
    m_page->load(m_servedPage);
}

void LogPrinter::loaded(bool ok)
{
    // A second loadFinished for the same page would otherwise start a second rendering.
    if (m_stage != Stage::Loading)
        return;
    if (!ok) {
        Log::error(tag, QStringLiteral("The log's page did not load."));
        finish(Outcome::Failed, Localized::string(QStringLiteral("FaxLogPrintFailed")));
        return;
    }
    m_stage = Stage::Rendering;
    const quint64 generation = m_generation;
    m_page->printToPdf(
        [this, generation](const QByteArray &pdf) {
            if (generation == m_generation && m_stage == Stage::Rendering)
                rendered(pdf);
        },
        pageLayout());
}

void LogPrinter::rendered(const QByteArray &pdf)
{
    m_limit->stop();
    if (pdf.isEmpty()) {
        Log::error(tag, QStringLiteral("The engine made no PDF of the log."));
        finish(Outcome::Failed, Localized::string(QStringLiteral("FaxLogPrintFailed")));
        return;
    }
    if (m_type == JobType::SavePdf) {
        // Beside the destination first, so a failed write leaves a file that was there as it was.
        if (const VoidResult written = AtomicFile::write(m_pdfPath, pdf, 0644); !written.ok()) {
            Log::error(tag, QStringLiteral("Saving the log as PDF failed: %1").arg(written.error().localizedDescription()));
            finish(Outcome::Failed, Localized::format(QStringLiteral("FaxLogSaveFailed"), {QFileInfo(m_pdfPath).fileName()}));
            return;
        }
        finish(Outcome::Done);
        return;
    }

    m_printFile = std::make_unique<QTemporaryFile>(Paths::temporaryFolder() + QStringLiteral("/Fax Jobs-XXXXXX.pdf"));
    // Writes are buffered, so a full disk may show only at the flush; a short write counts as a
    // failure too.
    if (!m_printFile->open() || m_printFile->write(pdf) != pdf.size() || !m_printFile->flush()) {
        Log::error(tag, QStringLiteral("The log's PDF could not be written for printing: %1").arg(m_printFile->errorString()));
        finish(Outcome::Failed, Localized::string(QStringLiteral("FaxLogPrintFailed")));
        return;
    }
    // Closing keeps the file on disk; it is removed when finish() resets m_printFile.
    m_printFile->close();
    // Set before the printing function is called, because that may call done at once, and done is
    // ignored in any other stage.
    m_stage = Stage::Printing;
    const quint64 generation = m_generation;
    const PdfPrinting printing = m_pdfPrinting ? m_pdfPrinting : [this](const QString &pdfPath, const QString &title, QWidget *window,
                                                                        std::function<void(bool)> done) {
        previewAndPrint(pdfPath, title, window, std::move(done));
    };
    printing(m_printFile->fileName(), printJobTitle(), m_window, [this, generation](bool printed) {
        if (generation != m_generation || m_stage != Stage::Printing)
            return;
        if (!printed)
            Log::info(tag, QStringLiteral("Print operation did run without success."));
        // A print that was not made counts as cancelled, so no failure message appears.
        finish(printed ? Outcome::Done : Outcome::Cancelled);
    });
}

void LogPrinter::finish(Outcome outcome, const QString &failure)
{
    // The type is copied and the state cleared before the signals, because a slot may start the
    // next job and so overwrite m_type. The raised generation turns away callbacks still on their
    // way from this job.
    const JobType type = m_type;
    m_stage = Stage::Idle;
    ++m_generation;
    m_limit->stop();
    m_printFile.reset();
    if (!m_servedPage.isEmpty()) {
        m_memoryPages->removePage(m_servedPage);
        m_servedPage.clear();
    }
    emit printJobRunningChanged(false);
    emit jobFinished(type, outcome);
    if (outcome == Outcome::Failed && !failure.isEmpty())
        showFailure(failure);
}

void LogPrinter::showFailure(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, Localized::string(QStringLiteral("FaxLogWindowTitle")), text,
                                QMessageBox::Ok, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}
