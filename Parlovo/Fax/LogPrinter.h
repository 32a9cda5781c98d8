#pragma once

#include "Parlovo/Fax/FaxLogPrinter.h"
#include "Parlovo/Fax/FaxLogXhtmlExporter.h"

#include <QFileDialog>
#include <QObject>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class ClockTimer;
class MemoryPageHandler;
class OffscreenWebPage;
class QPrinter;
class QTemporaryFile;
class QWebEngineProfile;
class WebOriginInterceptor;

// Prints the chosen jobs of the fax log, or saves them as a PDF file. The
// exporter's page is loaded into a web engine page without a view, which may
// run no script and reach nothing, and the engine lays it out as a PDF: the
// locale's paper, portrait, margins 45 pt left and right and 30 pt top and
// bottom. One job at a time; every end (cancelled, done, failed) clears the
// running flag, and a failure is shown to the user. Main thread.
class LogPrinter final : public FaxLogPrinter
{
    Q_OBJECT

public:
    // How the PDF of the log reaches a printer; by default previewAndPrint().
    // `done` is called once, when the user is done.
    using PdfPrinting = std::function<void(const QString &pdfPath, const QString &title, QWidget *window,
                                           std::function<void(bool printed)> done)>;

    // Longer than any page takes to load and lay out.
    static constexpr std::chrono::seconds timeLimit{120};

    explicit LogPrinter(QObject *parent = nullptr);
    ~LogPrinter() override;

    void setFaxJobs(FaxJobs jobs) override { m_jobs = std::move(jobs); }
    const FaxJobs &faxJobs() const override { return m_jobs; }
    void setWindow(QWidget *window) override { m_window = window; }
    QWidget *window() const { return m_window; }
    void setPdfPrinting(PdfPrinting printing) { m_pdfPrinting = std::move(printing); }

    bool printJobRunning() const override { return m_stage != Stage::Idle; }

    // "Fax Jobs - <today's long date>", the print job's title.
    static QString printJobTitle();
    // "Fax Jobs - <today's long date>.pdf", with no "/" in the date.
    static QString suggestedFileName();
    static QPageLayout pageLayout();

    // Asks for the file in a window-modal file dialog, then saves the jobs
    // there. False, and nothing done, while a job runs.
    bool savePDF() override;
    // Saves the jobs as PDF into `path` without asking; false while a job runs.
    bool savePDFTo(const QString &path);
    // Lays the jobs out as a PDF in a temporary file, which goes to the
    // printing helper and is removed afterwards. False while a job runs.
    bool print() override;

    // The file dialog of savePDF() while it is open.
    QFileDialog *fileDialog() const { return m_fileDialog; }
    // The preview of print() while it is open.
    QPrintPreviewDialog *previewDialog() const { return m_previewDialog; }
    // The printer the log goes to, set up in the preview's dialogs; kept between prints.
    QPrinter &printer();

    // The PDF's pages in a window-modal preview on `window`, whose print
    // dialog sets copies, page range, paper and orientation; printed through
    // the fax printing helper under `title`. `done` hears whether it was printed.
    void previewAndPrint(const QString &pdfPath, const QString &title, QWidget *window, std::function<void(bool printed)> done);

private:
    enum class Stage { Idle, Choosing, Loading, Rendering, Printing };

    bool begin(JobType type, Stage stage);
    void load();
    void loaded(bool ok);
    void rendered(const QByteArray &pdf);
    void finish(Outcome outcome, const QString &failure = QString());
    void ensureProfile();
    void showFailure(const QString &text);

    FaxJobs m_jobs;
    QPointer<QWidget> m_window;
    PdfPrinting m_pdfPrinting;
    FaxLogXhtmlExporter m_exporter;

    Stage m_stage = Stage::Idle;
    JobType m_type = JobType::Print;
    QString m_pdfPath;
    quint64 m_generation = 0;
    QUrl m_servedPage;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<QPrintPreviewDialog> m_previewDialog;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QTemporaryFile> m_printFile;
    std::unique_ptr<ClockTimer> m_limit;

    // The engine, made on first use; the page goes before its profile.
    std::unique_ptr<WebOriginInterceptor> m_interceptor;
    std::unique_ptr<MemoryPageHandler> m_memoryPages;
    bool m_memoryPagesInstalled = false;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<OffscreenWebPage> m_page;
};
