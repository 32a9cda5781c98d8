// The chosen jobs laid out by the off-screen engine, saved as PDF or handed to
// the printer, and read back with poppler.
#include "Parlovo/Fax/LogPrinter.h"
#include "Platform/Localized.h"
#include "Platform/Paths.h"
#include "tests/support/ManualClock.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TemporaryEnvironment.h"

#include <poppler-qt6.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Job i is dated i minutes after 10:00, so "Job 2" stands at 10:02, and its messages follow a
// second apart. The number in each title lets a test tell from the PDF's text which jobs were laid
// out.
FaxJobs sampleJobs(int count, int messages = 3)
{
    FaxJobs jobs;
    for (int i = 1; i <= count; ++i) {
        auto job = std::make_shared<FaxJob>();
        job->jobId = QStringLiteral("Job %1").arg(i);
        job->uid = QStringLiteral("alice");
        job->faxNumber = QStringLiteral("0301234567");
        job->title = QStringLiteral("Document 'Angebot %1'").arg(i);
        job->date = QDateTime(QDate(2024, 3, 12), QTime(10, 0)).addSecs(60 * i);
        for (int m = 0; m < messages; ++m) {
            FaxMessageLogItem item;
            item.date = job->date.addSecs(m);
            item.title = QStringLiteral("Connection");
            item.code = QString::number(101 + m);
            item.message = QStringLiteral("Line connection established");
            job->addMessageItem(item);
        }
        jobs.append(job);
    }
    return jobs;
}

// What the tests compare of a PDF. The page count stays 0 when the file is missing or cannot be
// read, so comparing it also tells whether there is a PDF at all.
struct Pdf
{
    int pages = 0;
    QString text;
    QSizeF pageSize;
    QRectF textBounds;  // of every word on the first page, in points
    QString title;
};

Pdf readPdf(const QString &path)
{
    Pdf pdf;
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document)
        return pdf;
    pdf.pages = document->numPages();
    pdf.title = document->info(QStringLiteral("Title"));
    for (int i = 0; i < pdf.pages; ++i) {
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        // An empty rectangle asks poppler for the text of the whole page.
        pdf.text += page->text(QRectF()) + QLatin1Char('\n');
        if (i == 0) {
            pdf.pageSize = page->pageSizeF();
            // The bounds grow word by word into the smallest rectangle around all of them, whose
            // edges can then be held against the margins.
            for (const std::unique_ptr<Poppler::TextBox> &box : page->textList())
                pdf.textBounds = pdf.textBounds.isNull() ? box->boundingBox() : pdf.textBounds.united(box->boundingBox());
        }
    }
    return pdf;
}

class LogPrinterTest : public ::testing::Test
{
protected:
    // Suggested names and titles contain the day in the locale's long form, so the German locale
    // and the fixed clock make them predictable. Two jobs are set for every test; some replace
    // them with their own.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Clock::install(std::make_shared<ManualClock>(QDateTime(QDate(2026, 1, 14), QTime(9, 30), Qt::LocalTime)));
        m_printer.setWindow(&m_window);
        m_printer.setFaxJobs(sampleJobs(2));
    }
    void TearDown() override
    {
        Clock::install(nullptr);
        QLocale::setDefault(QLocale::system());
    }

    QString file(const QString &name) const { return m_environment.path() + QLatin1Char('/') + name; }

    // The end of the job that runs.
    std::optional<LogPrinter::Outcome> finished()
    {
        // The spy sees only signals sent after this point. That is enough when the job ends from
        // the event loop, so call this right after starting a job. Tests in which the job ends
        // within a call set up their own spy beforehand.
        QSignalSpy ended(&m_printer, &LogPrinter::jobFinished);
        if (!QTest::qWaitFor([&] { return !ended.isEmpty(); }, 60000))
            return std::nullopt;
        EXPECT_FALSE(m_printer.printJobRunning());
        // The outcome is the signal's second argument. No value means that the job did not end
        // within a minute.
        return ended.first().at(1).value<LogPrinter::Outcome>();
    }

    // A message is found as a child of the window. One that has been dealt with must be deleted,
    // or the next search could return it again.
    QMessageBox *shownMessage() const { return m_window.findChild<QMessageBox *>(); }

    // Declared first and so destroyed last: the temporary environment is still in place while the
    // printer and the window are taken down.
    TemporaryEnvironment m_environment;
    QMainWindow m_window;
    LogPrinter m_printer;
};

// The paper follows the locale: A4 at 595 × 842 points for Germany, US Letter at 612 × 792 for the
// United States. One small page is saved for each and its size, text and margins are read back.
TEST_F(LogPrinterTest, ThePdfHoldsTheJobsOnTheLocalesPaperWithinTheMargins)
{
    struct Case
    {
        QLocale locale;
        QSizeF paper;
    };
    for (const Case &c : {Case{QLocale(QLocale::German, QLocale::Germany), QSizeF(595, 842)},
                          Case{QLocale(QLocale::English, QLocale::UnitedStates), QSizeF(612, 792)}}) {
        // Replaces the locale from SetUp before the job starts; TearDown restores the system's.
        QLocale::setDefault(c.locale);
        const QString path = file(c.locale.name() + QStringLiteral(".pdf"));
        ASSERT_TRUE(m_printer.savePDFTo(path));
        // The call only starts the job, which is still running when it returns.
        EXPECT_TRUE(m_printer.printJobRunning());
        ASSERT_EQ(finished(), LogPrinter::Outcome::Done) << qPrintable(c.locale.name());

        const Pdf pdf = readPdf(path);
        ASSERT_EQ(pdf.pages, 1) << qPrintable(c.locale.name());
        EXPECT_NEAR(pdf.pageSize.width(), c.paper.width(), 1);
        EXPECT_NEAR(pdf.pageSize.height(), c.paper.height(), 1);
        for (const QString &shown : {QStringLiteral("Angebot 1"), QStringLiteral("Angebot 2"), QStringLiteral("Job 2"),
                                     QStringLiteral("2024-03-12 10:02"), QStringLiteral("0301234567"),
                                     FaxLogXhtmlExporter::longDate(QDate(2026, 1, 14))})
            EXPECT_TRUE(pdf.text.contains(shown)) << qPrintable(shown);
        // The text begins at the margins: 45 pt left and right, 30 pt top and bottom.
        EXPECT_NEAR(pdf.textBounds.left(), 45, 2);
        EXPECT_GE(pdf.textBounds.top(), 30);
        // The top of the first line is held to a band of 30 to 45 points. On the right the text
        // must end by 550 points on A4 (595 − 45) and by 567 on Letter (612 − 45).
        EXPECT_LT(pdf.textBounds.top(), 45);
        EXPECT_LE(pdf.textBounds.right(), c.paper.width() - 45);
    }
    EXPECT_EQ(shownMessage(), nullptr);
}

// savePDF() returns while its dialog is still open, so the test can inspect the dialog and then
// dismiss it. The open dialog already counts as a running job.
TEST_F(LogPrinterTest, TheDialogSuggestsTodaysNameAndACancelDoesNothingMore)
{
    ASSERT_TRUE(m_printer.savePDF());
    QFileDialog *dialog = m_printer.fileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The words follow the chosen language and the date follows the locale, which is why an
    // English title stands next to a German date. Switching the language below changes the words
    // only.
    const QString suggested = QStringLiteral("Fax Jobs - Mittwoch, 14. Januar 2026.pdf");
    EXPECT_EQ(LogPrinter::suggestedFileName(), suggested);
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(suggested));
    Localized::setLanguage(QStringLiteral("de"));
    EXPECT_EQ(LogPrinter::suggestedFileName(), QStringLiteral("Faxaufträge - Mittwoch, 14. Januar 2026.pdf"));
    Localized::setLanguage({});
    EXPECT_FALSE(m_printer.savePDF()) << "one job at a time";

    // The spy has to be in place before the dialog is dismissed, because the job ends within
    // reject() and finished() would come too late.
    QSignalSpy ended(&m_printer, &LogPrinter::jobFinished);
    dialog->reject();
    // Nothing is loaded: the job ends at once.
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.first().at(1).value<LogPrinter::Outcome>(), LogPrinter::Outcome::Cancelled);
    EXPECT_FALSE(m_printer.printJobRunning());
    EXPECT_EQ(shownMessage(), nullptr);
}

// First the dialog's way to a file is followed to its end, then saving is tried where it cannot
// work. Each failure must show a message over the window that names the file.
TEST_F(LogPrinterTest, TheChosenFileIsWrittenAndOneThatCannotBeIsReported)
{
    ASSERT_TRUE(m_printer.savePDF());
    const QString chosen = file(QStringLiteral("Chosen.pdf"));
    m_printer.fileDialog()->selectFile(chosen);
    // QFileDialog::accept() is protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(m_printer.fileDialog(), "accept");
    ASSERT_EQ(finished(), LogPrinter::Outcome::Done);
    EXPECT_EQ(readPdf(chosen).pages, 1);

    // A folder that is gone, and one that may not be written (which root may write all the same).
    QStringList unwritable = {file(QStringLiteral("gone/Jobs.pdf"))};
    const QString readOnly = file(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // The PDF is copied in while the folder can still be written. It later shows whether a failed
    // save leaves an existing file alone.
    QFile::copy(chosen, readOnly + QStringLiteral("/Jobs.pdf"));
    QFile(readOnly).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Root is not held back by the folder's permissions, so for root saving there would succeed
    // and the path is left out.
    if (::geteuid() != 0)
        unwritable.append(readOnly + QStringLiteral("/Jobs.pdf"));
    for (const QString &path : unwritable) {
        ASSERT_TRUE(m_printer.savePDFTo(path));
        ASSERT_EQ(finished(), LogPrinter::Outcome::Failed) << qPrintable(path);
        QMessageBox *message = shownMessage();
        ASSERT_NE(message, nullptr) << qPrintable(path);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(message->text().contains(QStringLiteral("Jobs.pdf")));
        // Removed so that shownMessage() finds the next path's message and not this one.
        delete message;
    }
    EXPECT_EQ(readPdf(readOnly + QStringLiteral("/Jobs.pdf")).pages, 1) << "the file that was there is intact";
    // Without write permission on the folder, the file in it could not be deleted when the
    // temporary environment is cleared.
    QFile(readOnly).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A job works on the list it was started with. The five jobs set while it runs must not reach its
// PDF, but the third save, made after its end, shows them.
TEST_F(LogPrinterTest, ASecondJobWhileOneRunsIsRefused)
{
    const QString first = file(QStringLiteral("first.pdf"));
    ASSERT_TRUE(m_printer.savePDFTo(first));
    m_printer.setFaxJobs(sampleJobs(5));
    // Saving and printing share the one running job, so either is refused while it lasts, and no
    // file may appear for the refused save.
    EXPECT_FALSE(m_printer.savePDFTo(file(QStringLiteral("second.pdf"))));
    EXPECT_FALSE(m_printer.print());
    ASSERT_EQ(finished(), LogPrinter::Outcome::Done);
    const Pdf pdf = readPdf(first);
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Angebot 2")));
    EXPECT_FALSE(pdf.text.contains(QStringLiteral("Angebot 3"))) << "the running job's page stays its own";
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("second.pdf"))));

    // Once it is done, the next one runs.
    ASSERT_TRUE(m_printer.savePDFTo(file(QStringLiteral("third.pdf"))));
    ASSERT_EQ(finished(), LogPrinter::Outcome::Done);
    EXPECT_TRUE(readPdf(file(QStringLiteral("third.pdf"))).text.contains(QStringLiteral("Angebot 5")));
}

// 2000 jobs with seven messages each make 14,000 message rows. The first and the last title must
// both be in the PDF, so nothing may be cut off at either end.
TEST_F(LogPrinterTest, APageOverTwoMegabytesIsSavedToo)
{
    m_printer.setFaxJobs(sampleJobs(2000, 7));
    const QString path = file(QStringLiteral("long.pdf"));
    ASSERT_TRUE(m_printer.savePDFTo(path));
    ASSERT_EQ(finished(), LogPrinter::Outcome::Done);
    const Pdf pdf = readPdf(path);
    EXPECT_GT(pdf.pages, 100);
    // The quotes belong to the title and keep 'Angebot 1' from also matching 'Angebot 10' or
    // 'Angebot 1000'.
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("'Angebot 1'")));
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("'Angebot 2000'")));
}

// The test's own printing function takes the place of the preview and holds on to the callback
// that ends the printing. This keeps the job open for as long as the test wants, to check that the
// temporary PDF goes only after the callback.
TEST_F(LogPrinterTest, PrintingHandsATemporaryPdfToThePrinterAndRemovesItAfterwards)
{
    QString handed;
    QString title;
    int pagesHanded = 0;
    std::function<void(bool)> done;
    m_printer.setPdfPrinting([&](const QString &path, const QString &jobTitle, QWidget *window, std::function<void(bool)> finish) {
        handed = path;
        title = jobTitle;
        // The PDF is read during the call, while the file must still exist.
        pagesHanded = readPdf(path).pages;
        EXPECT_EQ(window, &m_window);
        done = std::move(finish);
    });
    ASSERT_TRUE(m_printer.print());
    // print() returns before the page has been laid out; the callback being set shows that the PDF
    // has been handed over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(done); }, 60000));
    EXPECT_EQ(pagesHanded, 1);
    EXPECT_EQ(title, QStringLiteral("Fax Jobs - Mittwoch, 14. Januar 2026"));
    EXPECT_TRUE(m_printer.printJobRunning()) << "until the printing is over";
    EXPECT_FALSE(m_printer.print());

    QSignalSpy ended(&m_printer, &LogPrinter::jobFinished);
    // False reports that nothing was printed, which ends the job as cancelled. It ends within this
    // call, so the spy is made just before.
    done(false);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.first().at(1).value<LogPrinter::Outcome>(), LogPrinter::Outcome::Cancelled);
    EXPECT_FALSE(QFile::exists(handed));
    EXPECT_FALSE(m_printer.printJobRunning());
}

// Goes through a print with the real preview and then through one that is dismissed. The same jobs
// are saved as a PDF first, and its page count is the measure for both the preview and the printed
// result.
TEST_F(LogPrinterTest, ThePreviewPrintsThePdfsPagesUnderTheTitleOfTodaysJobs)
{
    m_printer.setFaxJobs(sampleJobs(60));
    const QString saved = file(QStringLiteral("saved.pdf"));
    ASSERT_TRUE(m_printer.savePDFTo(saved));
    ASSERT_EQ(finished(), LogPrinter::Outcome::Done);
    const int pages = readPdf(saved).pages;
    // The comparison says little with a single page, hence the 60 jobs.
    ASSERT_GT(pages, 1);

    const QString printed = file(QStringLiteral("printed.pdf"));
    // The printer writes into a PDF file, so what was printed can be read back without a device.
    m_printer.printer().setOutputFormat(QPrinter::PdfFormat);
    m_printer.printer().setOutputFileName(printed);
    // This spy stays for both prints: its first entry is the finished one, its second the
    // cancelled one.
    QSignalSpy ended(&m_printer, &LogPrinter::jobFinished);
    ASSERT_TRUE(m_printer.print());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_printer.previewDialog() != nullptr; }, 60000));
    QPrintPreviewDialog *preview = m_printer.previewDialog();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->windowModality(), Qt::WindowModal);
    EXPECT_EQ(preview->parentWidget(), &m_window);
    auto *shown = preview->findChild<QPrintPreviewWidget *>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pageCount(), pages);
    EXPECT_TRUE(m_printer.printJobRunning()) << "while the preview is open";
    // The temporary PDF must stay for as long as the preview is open, and it is looked for by its
    // name's beginning. After accept() the same search must find nothing.
    const QStringList waiting = QDir(Paths::temporaryFolder()).entryList({QStringLiteral("Fax Jobs-*")}, QDir::Files);
    EXPECT_EQ(waiting.size(), 1);

    // What the preview's Print does once the printer is chosen.
    shown->print();
    preview->accept();
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.first().at(1).value<LogPrinter::Outcome>(), LogPrinter::Outcome::Done);
    const Pdf pdf = readPdf(printed);
    EXPECT_EQ(pdf.pages, pages);
    // The printed document carries the suggested file name without its ending.
    EXPECT_EQ(pdf.title, QStringLiteral("Fax Jobs - Mittwoch, 14. Januar 2026"));
    EXPECT_TRUE(QDir(Paths::temporaryFolder()).entryList({QStringLiteral("Fax Jobs-*")}, QDir::Files).isEmpty());

    // A preview closed without printing: cancelled, and the next print may run.
    ASSERT_TRUE(m_printer.print());
    // The first dialog may still be the one returned for a while, so the wait is for a different
    // one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_printer.previewDialog() != nullptr && m_printer.previewDialog() != preview; }, 60000));
    m_printer.previewDialog()->reject();
    ASSERT_EQ(ended.size(), 2);
    EXPECT_EQ(ended.at(1).at(1).value<LogPrinter::Outcome>(), LogPrinter::Outcome::Cancelled);
    EXPECT_FALSE(m_printer.printJobRunning());
}

} // namespace
