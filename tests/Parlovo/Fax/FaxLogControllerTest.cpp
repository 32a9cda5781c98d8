// The fax log window: its rows, reloads, the jobs its actions choose, a job's
// fax, and the window worked by keyboard alone.
#include "tests/Parlovo/Fax/FaxLogTestSupport.h"

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/Fax/FaxLogController.h"
#include "Parlovo/Fax/FaxLogOutlineView.h"
#include "Parlovo/Fax/LogPrinter.h"
#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/Store/StoreContext.h"
#include "Platform/Localized.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestPdf.h"
#include "tests/support/WidgetTesting.h"

#include <poppler-qt6.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The fixture puts three jobs in the backend's log and makes a controller that has not opened its
// window yet. Most tests call open(), act on the view or a menu, and wait for the reloaded signal
// or a finished print job. The tests name rows by position, so the row number of a job changes
// when a newer one comes in.
class FaxLogControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The recording services go in before the controller is made, so the files it opens end up
        // in openedUrls, where the tests read them.
        DesktopServices::install(m_desktop);
        ASSERT_TRUE(m_log.threeJobs());
        // The factory keeps a plain pointer to the printer and gives the ownership away. It
        // captures the fixture, so the controller must not outlive it.
        m_controller = std::make_unique<FaxLogController>(&m_store, [this] {
            auto made = std::make_unique<LogPrinter>();
            m_printer = made.get();
            return made;
        });
    }
    void TearDown() override
    {
        // The controller goes while the desktop services and the store it was given still stand.
        // After this m_printer may not be used.
        m_controller.reset();
        DesktopServices::install(nullptr);
    }

    FaxLogModel &model() { return m_controller->model(); }
    // The window's log printer, made now unless it was.
    LogPrinter &printer()
    {
        // This call has to come before m_printer is read, because the factory behind it is what
        // fills the pointer.
        FaxLogPrinter *made = m_controller->logPrinter();
        EXPECT_EQ(made, m_printer);
        return *m_printer;
    }
    FaxLogOutlineView &view() { return *m_controller->outlineView(); }

    // Opens the window and waits until it shows the log.
    void open()
    {
        // The spy listens before the window opens, so a reload that ends while the window is still
        // being exposed is counted too.
        QSignalSpy reloaded(m_controller.get(), &FaxLogController::reloaded);
        m_controller->openFaxLog();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_controller.get()));
        ASSERT_TRUE(reloadsReach(reloaded, 1));
    }

    // Until the spy has heard `count` reloads; then a little longer, so that one more would be heard too.
    bool reloadsReach(QSignalSpy &reloaded, qsizetype count)
    {
        // Running the event loop lets the reload finish, for ten seconds at most. More reloads
        // than asked for also pass here, so tests that need an exact number compare the spy's size
        // afterwards.
        if (!QTest::qWaitFor([&] { return reloaded.size() >= count; }, 10000))
            return false;
        QTest::qWait(50);
        // A reload still under way after the extra wait makes this false, even when the count was
        // reached.
        return !m_controller->isReloading();
    }

    // The index is made anew at each call and stands for a position, not for a job. Once a newer
    // job has come in on top, what was job(1) is job(2).
    QModelIndex job(int row) { return model().index(row, 0); }
    QModelIndex message(int jobRow, int row) { return model().index(row, 0, job(jobRow)); }
    QString text(const QModelIndex &index, int column) { return index.siblingAtColumn(column).data().toString(); }
    QStringList jobIds(const FaxJobs &jobs)
    {
        QStringList ids;
        for (const auto &chosen : jobs)
            ids.append(chosen->jobId);
        return ids;
    }

    void select(const QList<QModelIndex> &rows)
    {
        // The loop below adds row by row, so the old selection has to go first. Rows takes in all
        // columns, without which selectedRows() would not list the row.
        view().selectionModel()->clearSelection();
        for (const QModelIndex &row : rows)
            view().selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // A right-click on the row: the context menu it opens.
    QMenu *rightClick(const QModelIndex &row)
    {
        // A row scrolled out of sight has its rectangle outside the viewport, where the click
        // would miss it.
        view().scrollTo(row);
        const QPoint position = view().visualRect(row).center();
        QTest::mouseClick(view().viewport(), Qt::RightButton, {}, position);
        // The simulated click sends just a press and a release. The context menu event, which the
        // platform would add, has to be sent by hand at the same point.
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, view().viewport()->mapToGlobal(position));
        QApplication::sendEvent(view().viewport(), &event);
        return m_controller->contextMenu();
    }

    static QAction *action(QMenu *menu, const char *key)
    {
        // Entries are found by their localized text, so the search works in the language the
        // window is in. A menu without the entry gives null, which callers check or dereference at
        // once.
        for (QAction *candidate : menu->actions()) {
            if (candidate->text() == Localized::string(QString::fromLatin1(key)))
                return candidate;
        }
        return nullptr;
    }

    // The jobs "Save Log as PDF…" of the menu hands to the log printer; the file dialog is cancelled.
    QStringList savedJobs(QMenu *menu)
    {
        QAction *save = action(menu, "FaxLogSaveLogAsPDF");
        EXPECT_NE(save, nullptr);
        if (!save)
            return {};
        save->trigger();
        // Triggering an action from code does not close its menu as a click would.
        menu->close();
        QFileDialog *dialog = printer().fileDialog();
        EXPECT_NE(dialog, nullptr);
        // The jobs are read while the file dialog is still open, before the cancel ends the print
        // job. The printer must then be idle again, so that the next action can start.
        const QStringList ids = jobIds(printer().faxJobs());
        if (dialog)
            dialog->reject();
        EXPECT_FALSE(printer().printJobRunning());
        return ids;
    }

    enum class SentFile { Pdf, NotPdf, None };
    // A sent fax of the job in the store, and its file in "Sent Faxes": a PDF of two pages, another file or none.
    QString sentFax(const QString &user, const QString &jobId, SentFile kind = SentFile::Pdf)
    {
        // The parts are joined by "_": alice and 17 give
        // "alice_17_2024.03.12_10.16.00_0301234567_Angebot.pdf". A user name with its own "_"
        // would blur them, so the caller passes john_doe as "john-doe".
        const QString name = user + QLatin1Char('_') + jobId + QStringLiteral("_2024.03.12_10.16.00_0301234567_Angebot.pdf");
        FaxListEntry::insert(m_store, {{ListEntryKey::userName, user}, {ListEntryKey::jobId, jobId},
                                       {ListEntryKey::fileName, name}, {ListEntryKey::faxType, QStringLiteral("S")}});
        const QString path = *QVXFritzDataManager::basePathForSentFaxes() + QLatin1Char('/') + name;
        if (kind == SentFile::Pdf) {
            EXPECT_TRUE(writePdf(path, 2));
        } else if (kind == SentFile::NotPdf) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // A header line alone: the file exists and begins like a PDF, but holds no document to
            // load. With None the entry is stored and no file is written.
            file.write("%PDF-1.4\n");
        }
        return path;
    }
    // Null when the window has no print dialog, which is also how a test sees that the dialog is
    // gone.
    QPrintDialog *printDialog() const { return m_controller->findChild<QPrintDialog *>(); }

    // Members are destroyed from the last to the first, so the log and the store outlive the
    // controller even if TearDown were not to reset it.
    BackendFaxLog m_log;
    StoreContext m_store;
    std::shared_ptr<RecordingDesktopServices> m_desktop = std::make_shared<RecordingDesktopServices>();
    std::unique_ptr<FaxLogController> m_controller;
    LogPrinter *m_printer = nullptr;
};

TEST_F(FaxLogControllerTest, EachJobIsARowWithItsMessagesAsChildren)
{
    open();
    ASSERT_EQ(model().rowCount(), 3);
    EXPECT_EQ(model().columnCount(), 7);
    QStringList headers;
    for (int column = 0; column < model().columnCount(); ++column)
        headers.append(model().headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Job"), QStringLiteral("Date"), QStringLiteral("User"),
                                    QStringLiteral("Fax Number"), QStringLiteral("Title"), QStringLiteral("Code"),
                                    QStringLiteral("Message")}));

    // Newest first; a job's row shows the code and message of its last child.
    QStringList rows;
    for (int row = 0; row < 3; ++row) {
        QStringList cells;
        for (int column = 0; column < 7; ++column)
            cells.append(text(job(row), column));
        rows.append(cells.join(QLatin1Char('|')));
    }
    // Job 18 and Job 17 show the same minute, so their order must come from more than the date in
    // the cell. Job 19 failed, hence code 7.
    EXPECT_EQ(rows, (QStringList{
                        QStringLiteral("Job 19|2024-03-12 10:17|alice|0897654321|Document 'Kündigung'|7|Transmission failed"),
                        QStringLiteral("Job 18|2024-03-12 10:15|alice|0301234567|Document 'Rechnung 2024-117'|0|Transmitted successful"),
                        QStringLiteral("Job 17|2024-03-12 10:15|alice|0301234567|Document 'Angebot'|0|Transmitted successful"),
                    }));
    // The sent job: six messages, and a message row shows only its own columns.
    ASSERT_EQ(model().rowCount(job(2)), 6);
    // The job's number and user stand in the parent row and stay blank here. The title column
    // holds the kind of message instead.
    EXPECT_EQ(text(message(2, 3), FaxLogModel::JobIdColumn), QString());
    EXPECT_EQ(text(message(2, 3), FaxLogModel::UserColumn), QString());
    EXPECT_EQ(text(message(2, 3), FaxLogModel::TitleColumn), QStringLiteral("Page 1"));
    EXPECT_EQ(text(message(2, 3), FaxLogModel::CodeColumn), QStringLiteral("0"));
    EXPECT_EQ(text(message(2, 3), FaxLogModel::MessageColumn), QStringLiteral("Transmitted successful"));
    // Two attempts in a row under one job number make one row with the messages of both. The
    // second attempt has one message more than the one-page job's six.
    EXPECT_EQ(model().rowCount(job(1)), 3 + 7) << "the busy attempt and the one that went through";
    EXPECT_FALSE(model().hasChildren(message(2, 0)));
}

TEST_F(FaxLogControllerTest, AReloadKeepsTheSelectionAndTheOpenJobsAndShowsItIsBusy)
{
    open();
    // Expanding lays out the messages of the second job, so one of them can be selected and made
    // current.
    view().expand(job(1));
    select({message(1, 2), job(2)});
    // NoUpdate moves the current row without touching the selection, so the two can be checked
    // apart from each other after the reload.
    view().selectionModel()->setCurrentIndex(message(1, 2), QItemSelectionModel::NoUpdate);

    // Time moves on so that the new job is the newest and becomes row 0. The older rows then shift
    // by one: message(1, 2) becomes message(2, 2), and job(2) becomes job(3).
    m_log.wait(600);
    m_log.exchange(m_log.job(QStringLiteral("20"), QStringLiteral("alice"), QStringLiteral("Neu")), 1);
    ASSERT_TRUE(m_log.takeIn());
    QSignalSpy reloaded(m_controller.get(), &FaxLogController::reloaded);
    m_controller->reloadLog();
    // The indicator is checked before the event loop runs again, so reloadLog() must show it at
    // once and finish its work later.
    EXPECT_TRUE(m_controller->progressIndicator()->isVisible());
    ASSERT_TRUE(reloadsReach(reloaded, 1));
    EXPECT_FALSE(m_controller->progressIndicator()->isVisible());

    ASSERT_EQ(model().rowCount(), 4);
    EXPECT_EQ(text(job(0), FaxLogModel::JobIdColumn), QStringLiteral("Job 20"));
    EXPECT_TRUE(view().isExpanded(job(2)));
    EXPECT_FALSE(view().isExpanded(job(0)));
    QStringList selected;
    for (const QModelIndex &row : view().selectionModel()->selectedRows())
        selected.append(model().keyOf(row));
    // selectedRows() promises no order, so both lists are sorted before they are compared.
    selected.sort();
    QStringList expected{model().keyOf(message(2, 2)), model().keyOf(job(3))};
    expected.sort();
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(view().currentIndex().siblingAtColumn(0), message(2, 2));
}

TEST_F(FaxLogControllerTest, OneTimerReloadsEvery300SecondsWhileTheWindowIsShown)
{
    open();
    QSignalSpy reloaded(m_controller.get(), &FaxLogController::reloaded);
    m_controller->openFaxLog();
    ASSERT_TRUE(reloadsReach(reloaded, 1));
    // The count starts again from zero here, so what follows counts the timer's reloads and not
    // those of the two openings.
    reloaded.clear();

    // Opened twice: one timer.
    m_log.clock().advance(299s);
    QTest::qWait(50);
    EXPECT_EQ(reloaded.size(), 0);
    // 299 s and 1 s make the full 300. A second timer left by the second opening would fire as
    // well, and the count would be 2.
    m_log.clock().advance(1s);
    ASSERT_TRUE(reloadsReach(reloaded, 1));
    EXPECT_EQ(reloaded.size(), 1);

    // Hidden: none.
    m_controller->hide();
    // 600 s would be two periods of a running timer. A direct reloadLog() does nothing either
    // while the window is hidden.
    m_log.clock().advance(600s);
    QTest::qWait(100);
    EXPECT_EQ(reloaded.size(), 1);
    m_controller->reloadLog();
    QTest::qWait(100);
    EXPECT_EQ(reloaded.size(), 1);

    // Shown again: 300 s later.
    m_controller->show();
    // The time spent hidden does not count: the 300 s begin with show(), which does not reload by
    // itself, so the count is still 1 after 299 s.
    m_log.clock().advance(299s);
    QTest::qWait(50);
    EXPECT_EQ(reloaded.size(), 1);
    m_log.clock().advance(1s);
    ASSERT_TRUE(reloadsReach(reloaded, 2));
    EXPECT_EQ(reloaded.size(), 2);

    // The menu item brings a minimized window back.
    m_controller->showMinimized();
    m_controller->openFaxLog();
    EXPECT_FALSE(m_controller->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(m_controller->isVisible());
}

TEST_F(FaxLogControllerTest, AContextMenuWorksOnItsRowAndTheGearOnTheSelection)
{
    open();
    // The last job is opened now because a message of it is right-clicked further down, and a row
    // in a closed job has no place on the screen.
    view().expand(job(2));
    select({job(0), job(1)});

    // A right-click on a selected row: the selection.
    QMenu *menu = rightClick(job(1));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(savedJobs(menu), (QStringList{QStringLiteral("Job 19"), QStringLiteral("Job 18")}));

    // On another row: that row's job; the selection stays, the row is outlined while the menu is open.
    menu = rightClick(message(2, 3));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(view().contextRow(), message(2, 3));
    EXPECT_EQ(view().selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(savedJobs(menu), QStringList{QStringLiteral("Job 17")});
    EXPECT_FALSE(view().contextRow().isValid());

    // After that menu closed, the gear's Print works on the selection.
    std::optional<QStringList> printed;
    printer().setPdfPrinting(
        [&](const QString &, const QString &, QWidget *, std::function<void(bool)> done) {
            printed = jobIds(printer().faxJobs());
            done(true);
        });
    QAction *print = action(m_controller->actionButton()->menu(), "FaxLogPrintLog");
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(print->isEnabled());
    print->trigger();
    // Checked straight after the trigger, before the event loop can finish the job.
    EXPECT_FALSE(print->isEnabled()) << "while the log prints";
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed.has_value() && !printer().printJobRunning(); }, 60000));
    EXPECT_EQ(*printed, (QStringList{QStringLiteral("Job 19"), QStringLiteral("Job 18")}));
    EXPECT_TRUE(print->isEnabled());

    // Two children of one job: that job once. Nothing selected: nothing to do.
    select({message(2, 1), message(2, 4)});
    EXPECT_EQ(jobIds(m_controller->selectedJobs()), QStringList{QStringLiteral("Job 17")});
    EXPECT_EQ(savedJobs(m_controller->actionButton()->menu()), QStringList{QStringLiteral("Job 17")});
    view().selectionModel()->clearSelection();
    // The gear has no row of its own, so an empty selection disables its entry. The context menu
    // takes the clicked row and stays enabled.
    EXPECT_FALSE(action(m_controller->actionButton()->menu(), "FaxLogSaveLogAsPDF")->isEnabled());
    menu = rightClick(message(2, 1));
    EXPECT_TRUE(action(menu, "FaxLogSaveLogAsPDF")->isEnabled());
    menu->close();
}

TEST_F(FaxLogControllerTest, AJobsFaxOpensFromTheStoreOrTheAlertSaysItIsNotFound)
{
    // The log of a user whose name has "_": the entry has it as the archived copy's name writes it.
    m_log.exchange(m_log.job(QStringLiteral("5"), QStringLiteral("john_doe"), QStringLiteral("Brief")), 1);
    ASSERT_TRUE(m_log.takeIn(QStringLiteral("john_doe")));
    const QString alices = sentFax(QStringLiteral("alice"), QStringLiteral("17"));
    const QString johns = sentFax(QStringLiteral("john-doe"), QStringLiteral("5"));
    sentFax(QStringLiteral("alice"), QStringLiteral("18"), SentFile::None);
    open();
    ASSERT_EQ(model().rowCount(), 4);
    // Jobs are looked up by number, because the fourth job moves the rows. An unknown number gives
    // null and the callers dereference the result, so each job asked for must be in the log.
    auto jobNamed = [&](const QString &id) {
        for (int row = 0; row < model().rowCount(); ++row) {
            if (text(job(row), FaxLogModel::JobIdColumn) == id)
                return model().jobAt(job(row));
        }
        return std::shared_ptr<const FaxJob>();
    };

    m_controller->viewDocument(*jobNamed(QStringLiteral("Job 17")));
    m_controller->viewDocument(*jobNamed(QStringLiteral("Job 5")));
    EXPECT_EQ(m_desktop->openedUrls, (QList<QUrl>{QUrl::fromLocalFile(alices), QUrl::fromLocalFile(johns)}));
    EXPECT_EQ(m_controller->alert(), nullptr);

    // Printed through a window-modal print dialog, into a PDF printer here.
    const QString printed = m_log.environment().path() + QStringLiteral("/printed.pdf");
    // The printer is set before printFax() is called, so the accepted dialog writes a file that
    // can be opened and its pages counted.
    m_controller->printer().setOutputFormat(QPrinter::PdfFormat);
    m_controller->printer().setOutputFileName(printed);
    m_controller->printFax(*jobNamed(QStringLiteral("Job 5")));
    ASSERT_NE(printDialog(), nullptr);
    EXPECT_EQ(printDialog()->windowModality(), Qt::WindowModal);
    static_cast<QDialog *>(printDialog())->done(QDialog::Accepted);
    // The file is read once the dialog has left the window, and has the two pages that sentFax()
    // wrote.
    ASSERT_TRUE(QTest::qWaitFor([&] { return printDialog() == nullptr; }));
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(printed);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->numPages(), 2);
    // The output name stays set, so the file is removed here. If it exists at the end of the test,
    // the broken fax was printed after all.
    QFile::remove(printed);

    // No file, no entry: the alert, on the window.
    for (const QString &id : {QStringLiteral("Job 18"), QStringLiteral("Job 19")}) {
        m_controller->viewDocument(*jobNamed(id));
        QMessageBox *alert = m_controller->alert();
        ASSERT_NE(alert, nullptr) << qPrintable(id);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
        EXPECT_EQ(alert->text(), Localized::string(QStringLiteral("FileNotFound")));
        EXPECT_TRUE(alert->informativeText().isEmpty());
        EXPECT_EQ(alert->buttons().size(), 1);
        alert->close();
        m_controller->printFax(*jobNamed(id));
        EXPECT_NE(m_controller->alert(), nullptr);
        m_controller->alert()->close();
    }
    EXPECT_EQ(m_desktop->openedUrls.size(), 2);

    // A file that is not a readable PDF: named, and nothing printed.
    const QString broken = sentFax(QStringLiteral("alice"), QStringLiteral("19"), SentFile::NotPdf);
    m_controller->printFax(*jobNamed(QStringLiteral("Job 19")));
    ASSERT_NE(m_controller->alert(), nullptr);
    EXPECT_TRUE(m_controller->alert()->text().contains(QFileInfo(broken).fileName())) << qPrintable(m_controller->alert()->text());
    EXPECT_EQ(printDialog(), nullptr);
    EXPECT_FALSE(QFile::exists(printed));
}

TEST_F(FaxLogControllerTest, TheWindowIsWorkedByKeyboardAlone)
{
    const QString alices = sentFax(QStringLiteral("alice"), QStringLiteral("17"));
    open();
    // The keys go to whatever has the focus after opening. No click sets it, so the window itself
    // must give it to the view.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_EQ(focused, &view());
    EXPECT_EQ(view().currentIndex().siblingAtColumn(0), job(0)) << "the newest job to begin with";

    // Down to the oldest job, open it, step into its messages.
    QTest::keyClick(focused, Qt::Key_Down);
    // Two steps lead from row 0 to row 2 because all jobs are still closed. Right then opens the
    // job without leaving its row, and the next Down enters the first message.
    QTest::keyClick(focused, Qt::Key_Down);
    EXPECT_EQ(view().currentIndex().siblingAtColumn(0), job(2));
    QTest::keyClick(focused, Qt::Key_Right);
    EXPECT_TRUE(view().isExpanded(job(2)));
    QTest::keyClick(focused, Qt::Key_Down);
    EXPECT_EQ(view().currentIndex().siblingAtColumn(0), message(2, 0));
    // Return opens the job's fax.
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(m_desktop->openedUrls, QList<QUrl>{QUrl::fromLocalFile(alices)});

    // The Menu key: the context menu at the current row, about its job.
    QTest::keyClick(focused, Qt::Key_Menu);
    QMenu *menu = m_controller->contextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // Escape is sent to the menu. Sent to the view it would shut the window, as the last step
    // shows.
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_FALSE(menu && menu->isVisible());

    // Print prints the log of the selection.
    std::optional<QStringList> printed;
    printer().setPdfPrinting([&](const QString &, const QString &, QWidget *, std::function<void(bool)> done) {
        printed = jobIds(printer().faxJobs());
        // Reports a failure this time. The print job has to end after that as well, or the wait
        // below runs out.
        done(false);
    });
    view().selectionModel()->select(view().currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The shortcut is sent to the window and not to the view. The selection is one message of Job
    // 17, so that job is printed.
    QTest::keySequence(m_controller.get(), QKeySequence::Print);
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed.has_value() && !printer().printJobRunning(); }, 60000));
    EXPECT_EQ(*printed, QStringList{QStringLiteral("Job 17")});

    // Escape shuts the window.
    m_controller->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_controller.get()));
    QTest::keyClick(&view(), Qt::Key_Escape);
    EXPECT_FALSE(m_controller->isVisible());
}

} // namespace
