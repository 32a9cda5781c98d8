/*
 * Runs the fax log window: it reads the log on a worker thread, shows the jobs in an outline and
 * opens, prints or exports those chosen. The timer, the refresh action and openFaxLog() lead to
 * reloadLog(), whose result reloadFinished() puts into the model while carrying over selection,
 * expansion and current row by job key. The menus share addJobActions(), which asks for its jobs
 * when an action is triggered. The log printer is created on first use, and its running state
 * disables the actions that need it.
 */
#include "Parlovo/Fax/FaxLogController.h"
#include "Parlovo/UI/QVXWindowFront.h"

#include "Parlovo/Fax/FaxLogJobs.h"
#include "Parlovo/Fax/FaxLogOutlineView.h"
#include "Parlovo/Fax/FaxLogSentFax.h"
#include "Parlovo/Fax/FaxLogPrinter.h"
#include "Parlovo/FaxList/QVXFaxPrinting.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/Clock.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QProgressBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <set>

namespace {

const QString tag = QStringLiteral("FaxLog");
// Actions that hand jobs to the log printer wait while it prints or saves.
const char *const needsIdlePrinter = "needsIdlePrinter";

} // namespace

// Nothing is read from the log here. showEvent() starts the timer, and openFaxLog() asks for the
// first read.
FaxLogController::FaxLogController(StoreContext *store, PrinterFactory makePrinter, QWidget *parent)
    : QMainWindow(parent)
    , m_store(store)
    , m_makePrinter(std::move(makePrinter))
    , m_reloadTimer(Clock::current()->createTimer([this] { reloadLog(); }))
{
    setWindowTitle(Localized::string(QStringLiteral("FaxLogWindowTitle")));
    resize(920, 460);

    m_outlineView = new FaxLogOutlineView;
    m_outlineView->setModel(&m_model);
    m_outlineView->header()->setStretchLastSection(true);
    m_outlineView->header()->setSectionResizeMode(QHeaderView::Interactive);
    // Widths are applied only to the columns before MessageColumn; the last column is stretched
    // over what remains.
    const int widths[FaxLogModel::ColumnCount] = {80, 130, 90, 120, 220, 50, 0};
    for (int column = 0; column < FaxLogModel::MessageColumn; ++column)
        m_outlineView->setColumnWidth(column, widths[column]);

    m_actionMenu = new QMenu(this);
    addJobActions(m_actionMenu, [this] { return selectedJobs(); });
    // Taken before the separator and the refresh action are added, so updateActions() leaves
    // refresh enabled when nothing is selected.
    m_selectionActions = m_actionMenu->actions();
    m_actionMenu->addSeparator();
    QAction *refresh = m_actionMenu->addAction(Localized::string(QStringLiteral("FaxLogRefresh")), this,
                                               &FaxLogController::reloadLog);
    refresh->setShortcut(QKeySequence::Refresh);

    QMenu *logMenu = menuBar()->addMenu(Localized::string(QStringLiteral("FaxLogMenu")));
    logMenu->addActions(m_actionMenu->actions());
    logMenu->addSeparator();
    QAction *closeWindow = logMenu->addAction(Localized::string(QStringLiteral("FaxLogClose")), this, &QWidget::close);
    closeWindow->setShortcut(QKeySequence::Close);
    // The shortcuts of the menu bar's actions hold in the whole window.
    for (QAction *action : logMenu->actions())
        addAction(action);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    escape->setContext(Qt::WindowShortcut);

    m_actionButton = new QToolButton;
    m_actionButton->setIcon(QVXTemplateIcon::themed(QStringLiteral("emblem-system-symbolic"), QStringLiteral("ActionTemplate")));
    m_actionButton->setPopupMode(QToolButton::InstantPopup);
    m_actionButton->setMenu(m_actionMenu);
    m_actionButton->setAutoRaise(true);
    m_actionButton->setToolTip(Localized::string(QStringLiteral("FaxLogActions")));
    m_actionButton->setAccessibleName(Localized::string(QStringLiteral("FaxLogActions")));

    m_progressIndicator = new QProgressBar;
    // An empty range makes the bar show activity without a percentage, as the length of a read
    // isn't known.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setMaximumWidth(120);
    m_progressIndicator->setAccessibleName(Localized::string(QStringLiteral("FaxLogReading")));
    m_progressIndicator->hide();

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(6, 2, 6, 4);
    bar->addWidget(m_actionButton);
    bar->addStretch();
    bar->addWidget(m_progressIndicator);
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_outlineView);
    layout->addLayout(bar);
    setCentralWidget(central);
    setFocusProxy(m_outlineView);

    connect(m_outlineView, &FaxLogOutlineView::contextMenuRequested, this, &FaxLogController::showContextMenu);
    connect(m_outlineView, &FaxLogOutlineView::openRequested, this, [this](const QModelIndex &row) {
        if (const std::shared_ptr<const FaxJob> job = m_model.jobAt(row))
            viewDocument(*job);
    });
    connect(m_outlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FaxLogController::updateActions);
    // A model reset clears the selection without selectionChanged being emitted, so the actions
    // need this second signal to be brought up to date.
    connect(&m_model, &QAbstractItemModel::modelReset, this, &FaxLogController::updateActions);
    connect(&m_reload, &QFutureWatcher<FaxJobs>::finished, this, &FaxLogController::reloadFinished);
    updateActions();
}

FaxLogController::~FaxLogController()
{
    // Waits for a read in progress, which can hold up closing for as long as the read takes, so
    // that no worker outlives the window.
    m_reload.waitForFinished();
    // A print dialog still open uses the printer, which goes before the window's children.
    qDeleteAll(findChildren<QDialog *>(Qt::FindDirectChildrenOnly));
}

FaxLogPrinter *FaxLogController::logPrinter()
{
    // The factory is called at most once, because it is dropped right after its first call. If it
    // gives no printer, the error is logged that one time and later calls return null quietly, so
    // callers must test the result.
    if (!m_logPrinter && m_makePrinter) {
        m_logPrinter = m_makePrinter();
        m_makePrinter = nullptr;
        if (!m_logPrinter) {
            Log::error(tag, QStringLiteral("The log cannot be printed: there is no log printer."));
            return nullptr;
        }
        m_logPrinter->setWindow(this);
        connect(m_logPrinter.get(), &FaxLogPrinter::printJobRunningChanged, this, &FaxLogController::updateActions);
    }
    return m_logPrinter.get();
}

// `jobs` is called when an action is triggered, not when the menu is built: the action menu thus
// follows the selection of that moment. An empty answer runs nothing, which is what lets the
// entries call chosen.first().
void FaxLogController::addJobActions(QMenu *menu, std::function<FaxJobs()> jobs)
{
    struct Entry
    {
        const char *key;
        QKeySequence::StandardKey shortcut;
        bool usesPrinter;
        std::function<void(const FaxJobs &)> run;
    };
    const Entry entries[] = {
        {"FaxLogOpenFax", QKeySequence::Open, false, [this](const FaxJobs &chosen) { viewDocument(*chosen.first()); }},
        {"FaxLogPrintFax", QKeySequence::UnknownKey, false, [this](const FaxJobs &chosen) { printFax(*chosen.first()); }},
        {"FaxLogPrintLog", QKeySequence::Print, true, [this](const FaxJobs &chosen) { printLog(chosen); }},
        {"FaxLogSaveLogAsPDF", QKeySequence::SaveAs, true, [this](const FaxJobs &chosen) { exportToPDF(chosen); }},
    };
    for (const Entry &entry : entries) {
        QAction *action = menu->addAction(Localized::string(QString::fromLatin1(entry.key)));
        action->setProperty(needsIdlePrinter, entry.usesPrinter);
        connect(action, &QAction::triggered, this, [jobs, run = entry.run] {
            const FaxJobs chosen = jobs();
            if (!chosen.isEmpty())
                run(chosen);
        });
        // Only the selection's actions carry the shortcuts; a context menu's copies would make them ambiguous.
        if (menu == m_actionMenu && entry.shortcut != QKeySequence::UnknownKey)
            action->setShortcut(entry.shortcut);
    }
}

FaxJobs FaxLogController::selectedJobs() const
{
    // A selected child row stands for its parent job, and the set removes duplicates and sorts by
    // row. With job 3, a child of job 3 and job 1 selected, the rows are {1, 3} and two jobs are
    // returned in log order.
    std::set<int> rows;
    for (const QModelIndex &index : m_outlineView->selectionModel()->selectedRows()) {
        const QModelIndex parent = index.parent();
        rows.insert(parent.isValid() ? parent.row() : index.row());
    }
    FaxJobs jobs;
    for (const int row : rows)
        jobs.append(m_model.jobs().at(row));
    return jobs;
}

void FaxLogController::showContextMenu(const QModelIndex &row, const QPoint &globalPosition)
{
    // The row's own job, unless the row is selected: then the selection's.
    QStringList keys;
    if (row.isValid() && !m_outlineView->selectionModel()->isRowSelected(row.row(), row.parent())) {
        keys.append(m_model.jobAt(row)->key());
        m_outlineView->setContextRow(row);
    } else {
        for (const std::shared_ptr<const FaxJob> &job : selectedJobs())
            keys.append(job->key());
    }
    // The menu holds keys and not indexes or rows, because a reload may replace the model's jobs
    // while it is open. Keys are looked up again at the click, and a key that no longer leads to a
    // job is skipped.
    auto chosen = [this, keys] {
        FaxJobs jobs;
        for (const QString &key : keys) {
            if (const std::shared_ptr<const FaxJob> job = m_model.jobAt(m_model.indexOfKey(key)))
                jobs.append(job);
        }
        return jobs;
    };

    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addJobActions(menu, chosen);
    // These states are fixed when the menu opens. Printing may begin or end after that, so
    // printLog() and exportToPDF() test the printer again.
    const bool printerBusy = m_logPrinter && m_logPrinter->printJobRunning();
    for (QAction *action : menu->actions())
        action->setEnabled(!keys.isEmpty() && !(action->property(needsIdlePrinter).toBool() && printerBusy));
    connect(menu, &QMenu::aboutToHide, this, [this] { m_outlineView->setContextRow(QModelIndex()); });
    m_contextMenu = menu;
    menu->popup(globalPosition);
}

void FaxLogController::updateActions()
{
    const bool selected = m_outlineView->selectionModel()->hasSelection();
    // m_logPrinter is read directly, since going through logPrinter() would create the printer
    // merely to set a menu state.
    const bool printerBusy = m_logPrinter && m_logPrinter->printJobRunning();
    for (QAction *action : std::as_const(m_selectionActions))
        action->setEnabled(selected && !(action->property(needsIdlePrinter).toBool() && printerBusy));
}

void FaxLogController::openFaxLog()
{
    // The window has to be brought up before the reload, because reloadLog() returns at once while
    // it isn't visible.
    QVXWindowFront::orderFront(*this);
    m_outlineView->setFocus();
    reloadLog();
}

void FaxLogController::reloadLog()
{
    if (!isVisible())
        return;
    // Requests made during a read are merged: three of them set the same flag, and
    // reloadFinished() starts one further read for them together.
    if (m_reload.isRunning()) {
        m_reloadAgain = true;
        return;
    }
    m_progressIndicator->show();
    // The path is determined here on the calling thread and copied into the task, so the worker
    // touches nothing of the window.
    m_reload.setFuture(QtConcurrent::run([path = FaxLogJobs::userLogPath()] { return FaxLogJobs::read(path); }));
}

// The view's state is saved as keys before setJobs(), because model indexes don't survive the
// change of jobs, and is looked up again afterwards. A job that has left the log simply drops out
// of the selection, and new jobs arriving above a selected one don't shift the selection to
// another job.
void FaxLogController::reloadFinished()
{
    QStringList selected;
    for (const QModelIndex &row : m_outlineView->selectionModel()->selectedRows())
        selected.append(m_model.keyOf(row));
    QStringList expanded;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (m_outlineView->isExpanded(m_model.index(row, 0)))
            expanded.append(m_model.keyOf(m_model.index(row, 0)));
    }
    const QString current = m_model.keyOf(m_outlineView->currentIndex());
    const QString contextRow = m_model.keyOf(m_outlineView->contextRow());

    m_model.setJobs(m_reload.result());

    for (const QString &key : std::as_const(expanded))
        m_outlineView->expand(m_model.indexOfKey(key));
    QItemSelection selection;
    for (const QString &key : std::as_const(selected)) {
        const QModelIndex row = m_model.indexOfKey(key);
        // The range reaches to the last column because selectedRows() reports only rows that are
        // selected in every column.
        if (row.isValid())
            selection.select(row, row.siblingAtColumn(FaxLogModel::ColumnCount - 1));
    }
    QItemSelectionModel *selectionModel = m_outlineView->selectionModel();
    selectionModel->select(selection, QItemSelectionModel::ClearAndSelect);
    QModelIndex currentRow = m_model.indexOfKey(current);
    // Row 0 is chosen only if there was no current row before and no selection was restored. If
    // the former current job has vanished, no other takes its place, so the user isn't moved to a
    // fax they didn't choose.
    if (!currentRow.isValid() && current.isEmpty() && m_model.rowCount() > 0 && selection.isEmpty()) {
        // A window worked by keyboard starts on its newest job.
        currentRow = m_model.index(0, 0);
        selectionModel->select(currentRow, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (currentRow.isValid())
        selectionModel->setCurrentIndex(currentRow, QItemSelectionModel::NoUpdate);
    m_outlineView->setContextRow(m_model.indexOfKey(contextRow));

    m_progressIndicator->hide();
    emit reloaded();
    if (m_reloadAgain) {
        // Cleared before the call, so that the repeated read begins with no request pending.
        m_reloadAgain = false;
        reloadLog();
    }
}

void FaxLogController::viewDocument(const FaxJob &job)
{
    // A missing store is turned into an error result, so it ends in the same alert as a fax that
    // isn't found.
    const Result<QString> path = m_store ? FaxLogSentFax::pathFor(*m_store, job)
                                         : Result<QString>(QVXError(FaxLogSentFaxErrorDomain, FaxLogSentFaxNoEntry, {}));
    if (!path.ok()) {
        showAlert(Localized::string(QStringLiteral("FileNotFound")));
        return;
    }
    if (const VoidResult opened = DesktopServices::current()->openFile(*path); !opened.ok())
        showAlert(opened.error().localizedDescription());
}

void FaxLogController::printFax(const FaxJob &job)
{
    const Result<QString> path = m_store ? FaxLogSentFax::pathFor(*m_store, job)
                                         : Result<QString>(QVXError(FaxLogSentFaxErrorDomain, FaxLogSentFaxNoEntry, {}));
    if (!path.ok()) {
        showAlert(Localized::string(QStringLiteral("FileNotFound")));
        return;
    }
    // The document is checked before any dialog appears, so an unreadable one is reported by file
    // name instead of failing after the user has picked a printer.
    if (!QVXFaxPrinting::check({*path}).unreadable.isEmpty()) {
        showAlert(Localized::format(QStringLiteral("FaxNotPrintable"), {QFileInfo(*path).fileName()}));
        return;
    }
    // The outcome may arrive after the window is gone; the QPointer is then null and the alert is
    // left out.
    QVXFaxPrinting::printWithDialog(this, printer(), {*path}, [window = QPointer<FaxLogController>(this)](const QVXFaxPrinting::Outcome &outcome) {
        if (window && outcome.failed)
            window->showAlert(Localized::string(QStringLiteral("FaxPrinterFailed")));
    });
}

QPrinter &FaxLogController::printer()
{
    // Created at the first fax print and kept by the window, so each later dialog is given the
    // same QPrinter.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void FaxLogController::exportToPDF(const FaxJobs &jobs)
{
    // The running state is tested before setFaxJobs(), so the list of a job under way isn't
    // exchanged. printLog() keeps the same order.
    FaxLogPrinter *printer = logPrinter();
    if (!printer || printer->printJobRunning())
        return;
    printer->setFaxJobs(jobs);
    printer->savePDF();
}

void FaxLogController::printLog(const FaxJobs &jobs)
{
    FaxLogPrinter *printer = logPrinter();
    if (!printer || printer->printJobRunning())
        return;
    printer->setFaxJobs(jobs);
    printer->print();
}

void FaxLogController::showAlert(const QString &text)
{
    // An earlier alert is closed first, so repeated failures don't pile up message boxes. open()
    // returns at once, and the box deletes itself when closed.
    if (m_alert)
        m_alert->close();
    auto *alert = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    m_alert = alert;
    alert->open();
}

void FaxLogController::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events can also come when a minimised window is restored. A timer already running is
    // left alone, so its interval doesn't start afresh.
    if (!m_reloadTimer->isActive())
        m_reloadTimer->start(reloadInterval, true);
}

void FaxLogController::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    // Ticks would achieve nothing while the window is hidden, as reloadLog() then returns early.
    m_reloadTimer->stop();
}
