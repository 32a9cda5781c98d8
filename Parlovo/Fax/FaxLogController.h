#pragma once

#include "Parlovo/Fax/FaxLogItems.h"
#include "Parlovo/Fax/FaxLogModel.h"

#include <QFutureWatcher>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class ClockTimer;
class FaxLogOutlineView;
class FaxLogPrinter;
class QAction;
class QPrinter;
class QProgressBar;
class QToolButton;
class StoreContext;

// The window of the user's own fax jobs as the backend logged them: a row per
// job, its messages as children. It reads the user's copy of the log again
// every 300 s while it is shown and on Refresh, keeping the selection and the
// open jobs; it opens and prints a job's sent fax, and prints or saves chosen
// jobs as PDF.
//
// The actions of a context menu work on the row it was opened on (on the
// selection when that row is selected); the menu bar and the gear work on the
// selection. A message stands for its job, and each job counts once. Main thread.
class FaxLogController final : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds reloadInterval{300};

    // Makes the log printer, the first time the log is printed or saved.
    using PrinterFactory = std::function<std::unique_ptr<FaxLogPrinter>()>;

    // `store` is the data manager's, where the sent faxes' entries are; none: no fax is found.
    FaxLogController(StoreContext *store, PrinterFactory makePrinter, QWidget *parent = nullptr);
    ~FaxLogController() override;

    // What the "Fax Log" menu item calls: the window in front, read again.
    void openFaxLog();
    // Reads the log again on a worker; nothing while the window is hidden. A
    // reload asked for while one runs follows it.
    void reloadLog();
    bool isReloading() const { return m_reload.isRunning(); }

    // The jobs of the selected rows, each once, in row order.
    FaxJobs selectedJobs() const;

    void viewDocument(const FaxJob &job);
    void printFax(const FaxJob &job);
    void exportToPDF(const FaxJobs &jobs);
    void printLog(const FaxJobs &jobs);

    // The printer a job's sent fax goes to, set up in its window-modal print dialog; kept between prints.
    QPrinter &printer();

    FaxLogModel &model() { return m_model; }
    FaxLogOutlineView *outlineView() const { return m_outlineView; }
    QToolButton *actionButton() const { return m_actionButton; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    // Made on first use; none when the factory makes none.
    FaxLogPrinter *logPrinter();
    // The context menu while it is open.
    QMenu *contextMenu() const { return m_contextMenu; }
    // The alert of a fax that cannot be found, while it is shown.
    QMessageBox *alert() const { return m_alert; }

signals:
    // After every reload, once the tree shows what was read.
    void reloaded();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The four actions on jobs, added to `menu`; `jobs` names the jobs when one is chosen.
    void addJobActions(QMenu *menu, std::function<FaxJobs()> jobs);
    void showContextMenu(const QModelIndex &row, const QPoint &globalPosition);
    void reloadFinished();
    void updateActions();
    void showAlert(const QString &text);

    StoreContext *m_store;
    FaxLogModel m_model;
    FaxLogOutlineView *m_outlineView = nullptr;
    QToolButton *m_actionButton = nullptr;
    QProgressBar *m_progressIndicator = nullptr;
    QMenu *m_actionMenu = nullptr;
    QList<QAction *> m_selectionActions;  // the menu bar's and the gear's
    QPointer<QMenu> m_contextMenu;
    QPointer<QMessageBox> m_alert;
    PrinterFactory m_makePrinter;
    std::unique_ptr<FaxLogPrinter> m_logPrinter;
    std::unique_ptr<QPrinter> m_printer;

    std::unique_ptr<ClockTimer> m_reloadTimer;
    QFutureWatcher<FaxJobs> m_reload;
    bool m_reloadAgain = false;
};
