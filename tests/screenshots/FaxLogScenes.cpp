// The fax log window with a job sent at once, one sent after a busy line and
// one that failed, all open; and the first page of the PDF it saves of them.
#include "Parlovo/Fax/FaxLogController.h"
#include "Parlovo/Fax/FaxLogOutlineView.h"
#include "Parlovo/Fax/LogPrinter.h"
#include "Parlovo/Store/StoreContext.h"
#include "tests/Parlovo/Fax/FaxLogTestSupport.h"
#include "tests/screenshots/ScreenshotScene.h"

#include <poppler-qt6.h>

#include <QLabel>
#include <QTemporaryDir>

namespace {

// The log is filled before the controller opens, and the scene settles on the controller's
// reloaded signal.
void buildWindow(SceneContext &context)
{
    auto log = std::make_shared<BackendFaxLog>();
    log->threeJobs();
    auto store = std::make_shared<StoreContext>();
    // The controller gets a bare pointer to the store, so the context has to keep the store as
    // well.
    auto window = std::make_shared<FaxLogController>(store.get(), [] { return std::make_unique<LogPrinter>(); });
    context.keep(log);
    context.keep(store);
    context.keep(window);
    auto shown = std::make_shared<bool>(false);
    // Connected before openFaxLog(), so that the first reload isn't missed. Rows are expanded and
    // selected here because they can be counted on only after a reload.
    QObject::connect(window.get(), &FaxLogController::reloaded, window.get(), [view = window->outlineView(), shown] {
        view->expandAll();
        // Row 1 is the second top-level row, as rows count from 0. The Rows flag extends the
        // selection over all columns.
        view->selectionModel()->select(view->model()->index(1, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        *shown = true;
    });
    window->resize(980, 620);
    window->move(120, 100);
    window->openFaxLog();
    context.show(window.get());
    context.settled = [shown] { return *shown; };
}

// Saves the jobs as a PDF, then renders its first page into a label, which is what the scene
// shows.
void buildPdf(SceneContext &context)
{
    auto log = std::make_shared<BackendFaxLog>();
    log->threeJobs();
    // QTemporaryDir deletes its folder when destroyed, so it has to outlive both the saving and
    // the loading of the PDF.
    auto folder = std::make_shared<QTemporaryDir>();
    auto printer = std::make_shared<LogPrinter>();
    auto page = std::make_shared<QLabel>();
    page->setWindowTitle(QStringLiteral("Fax Jobs.pdf"));
    page->setStyleSheet(QStringLiteral("background: #808080; padding: 12px;"));
    context.keep(log);
    context.keep(folder);
    context.keep(printer);
    context.keep(page);

    const QString path = folder->filePath(QStringLiteral("Fax Jobs.pdf"));
    // Connected before savePDFTo(), so the end of the job can't be missed. The label is the
    // context object, so the connection ends with it.
    QObject::connect(printer.get(), &FaxLogPrinter::jobFinished, page.get(), [path, label = page.get()] {
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        // A file that doesn't load gives a null document and thus a null page. The label then
        // stays without a picture.
        const std::unique_ptr<Poppler::Page> first = document ? document->page(0) : nullptr;
        if (!first)
            return;
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        // The arguments are dots per inch. PDF points are 1/72 inch, so a page 595 points wide
        // becomes about 529 pixels.
        label->setPixmap(QPixmap::fromImage(first->renderToImage(64, 64)));
        label->adjustSize();
    });
    // The jobs are read after threeJobs() has filled the log, and handed over before saving
    // starts.
    printer->setFaxJobs(FaxLogJobs::read());
    printer->savePDFTo(path);
    page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    page->move(120, 20);
    page->resize(560, 780);
    page->show();
    context.show(page.get());
    // Settles only once a page was rendered; a failed load leaves the pixmap null.
    context.settled = [label = page.get()] { return !label->pixmap().isNull(); };
}

} // namespace

void addFaxLogScenes(QList<ScreenshotScene> &scenes)
{
    scenes.append({QStringLiteral("fax-log"), {}, buildWindow});
    scenes.append({QStringLiteral("fax-log-pdf"), {}, buildPdf});
}
