// The fax list: its kinds and files, printing through poppler into a PDF
// printer, previews through a stand-in of the desktop's previewer, and the
// faxes of the simulated box and of "Sent Faxes".
#include "Parlovo/FaxList/QVXFritzFaxManager.h"

#include "tests/Parlovo/FaxSync/FaxSyncTestSupport.h"
#include "tests/Parlovo/UI/ListView/ListViewTestSupport.h"
#include "tests/support/StandInPreviewer.h"
#include "tests/support/TestDesktopSession.h"
#include "tests/support/TestFiles.h"

#include "Parlovo/FaxList/QVXFaxPrinting.h"
#include "Platform/FilePreviewer.h"

#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <poppler-qt6.h>

namespace {

int pagesOf(const QString &pdf)
{
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    // A file that cannot be loaded gives -1, so it cannot be mistaken for a document with a page
    // count of zero.
    return document ? document->numPages() : -1;
}

class FaxListTest : public FaxSyncTest, public ListTestWindow
{
protected:
    void SetUp() override
    {
        // The list asks the previewer's bus when it is made: a session of the
        // test's own, where a stand-in previewer can take the name.
        m_session = &TestDesktopSession::start(TestDesktopSession::Keyring::None);
        FaxSyncTest::SetUp();
        DesktopServices::install(m_desktop);
        // The list takes the manager and the sync by reference, so both must exist before it is
        // made and outlive it.
        makeSync();
        m_list = new QVXFritzFaxManager(*m_manager, *m_sync);
    }

    void TearDown() override
    {
        // Shown, the list is the window's.
        if (!m_shownList)
            delete m_list;
        // The window, and a shown list with it, must go before the base class tears down what the
        // list refers to.
        m_window.reset();
        DesktopServices::install(nullptr);
        FaxSyncTest::TearDown();
    }

    void show()
    {
        showInWindow(m_list);
        // Tells TearDown() that the window now deletes the list. Without it the list would be
        // deleted twice.
        m_shownList = true;
    }

    // A fax entry of that kind whose PDF of `pages` pages lies where its kind's files lie.
    EntryHandle fax(const QString &type, const QString &name, int day, int pages = 1, bool unread = true)
    {
        // The kind leads the file name, as in "U Not sent.pdf". Several tests expect these exact
        // names.
        const QString fileName = QStringLiteral("%1 %2.pdf").arg(type, name);
        const QVariantMap values{{ListEntryKey::faxType, type},
                                 {ListEntryKey::name, name},
                                 {ListEntryKey::fileName, fileName},
                                 {ListEntryKey::pageCount, pages},
                                 {ListEntryKey::unread, unread},
                                 {ListEntryKey::date, QDateTime(QDate(2024, 3, day), QTime(10, 15))}};
        // The entry is inserted first because the list works out the file's path from the entry.
        const EntryHandle entry = context().insert(StoreEntity::FaxListEntry, values);
        // With 0 pages the entry gets no file, which is how tests make a missing or a broken fax.
        if (pages > 0) {
            EXPECT_TRUE(writePdf(m_list->fileOfEntry(entry), pages));
        }
        return entry;
    }
    QStringList shownNames()
    {
        QStringList names;
        // Keeps the order of the list, so comparisons check the sorting as well as the filter.
        for (const EntryHandle &entry : m_list->shownEntries())
            names.append(context().value(entry, ListEntryKey::name).toString());
        return names;
    }
    bool unread(const EntryHandle &entry) { return context().value(entry, ListEntryKey::unread).toBool(); }
    QPrintDialog *printDialog() const { return openChild<QPrintDialog>(); }
    // The fax printer writes a PDF.
    QString printIntoPdf()
    {
        const QString output = m_output.filePath(QStringLiteral("printed.pdf"));
        m_list->printer().setOutputFormat(QPrinter::PdfFormat);
        m_list->printer().setOutputFileName(output);
        return output;
    }
    void acceptPrintDialog()
    {
        // The dialog opens without blocking perform(), so it has to be awaited. A failed assertion
        // here leaves only this helper, not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return printDialog() != nullptr; }));
        EXPECT_EQ(printDialog()->windowModality(), Qt::WindowModal);
        static_cast<QDialog *>(printDialog())->done(QDialog::Accepted);
    }

    TestDesktopSession *m_session = nullptr;
    std::shared_ptr<RecordingDesktopServices> m_desktop = std::make_shared<RecordingDesktopServices>();
    // Owned by the fixture until show() passes it to the window.
    QVXFritzFaxManager *m_list = nullptr;
    bool m_shownList = false;
    QTemporaryDir m_output;
};

TEST_F(FaxListTest, TheKindsOfTheSourceList)
{
    fax(QStringLiteral("R"), QStringLiteral("Received"), 1);
    fax(QStringLiteral("S"), QStringLiteral("Sent"), 2);
    fax(QStringLiteral("U"), QStringLiteral("Not sent"), 3);
    struct Case
    {
        int identifier;
        QStringList shown;
    };
    // The entries are dated 1, 2 and 3 March and the newest comes first. Kind 0 leaves out the
    // unsuccessful fax, 1 and 2 show received and sent ones, and 7 shows all three.
    const QList<Case> cases{
        {0, {QStringLiteral("Sent"), QStringLiteral("Received")}},
        {1, {QStringLiteral("Received")}},
        {2, {QStringLiteral("Sent")}},
        {7, {QStringLiteral("Not sent"), QStringLiteral("Sent"), QStringLiteral("Received")}},
    };
    for (const Case &c : cases) {
        m_list->filterContentWithID(c.identifier);
        EXPECT_EQ(shownNames(), c.shown) << c.identifier;
    }
    m_list->filterContentWithID(0);
    // The lower-case search text finds "Received", so case does not matter.
    m_list->onSearch(QStringLiteral("rece"));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Received")});
    // The counts do not follow the search: one fax is shown, yet three are new. The unsuccessful
    // one is missing from the count of sent faxes but is part of the total.
    EXPECT_EQ(m_list->newReceivedFaxesCount(), 1);
    EXPECT_EQ(m_list->newSentFaxesCount(), 1);
    EXPECT_EQ(m_list->newItems(), 3);
}

TEST_F(FaxListTest, UnsuccessfulFaxesLieAndOpenInSentFaxes)
{
    const EntryHandle received = fax(QStringLiteral("R"), QStringLiteral("Received"), 1);
    const EntryHandle failed = fax(QStringLiteral("U"), QStringLiteral("Not sent"), 3);
    EXPECT_EQ(QFileInfo(m_list->fileOfEntry(received)).path(), *m_manager->basePathForReceivedFaxes());
    // An unsuccessful fax has its file in the sent folder, although it is a kind of its own.
    EXPECT_EQ(QFileInfo(m_list->fileOfEntry(failed)).path(), sentFolder());
    m_list->selectEntries({failed});
    m_list->perform(QVXListAction::OpenDocument);
    EXPECT_EQ(m_desktop->openedUrls, QList<QUrl>{QUrl::fromLocalFile(sentFile(QStringLiteral("U Not sent.pdf")))});
    // Opening the document also marks the fax as read.
    EXPECT_FALSE(unread(failed));
    EXPECT_EQ(m_desktop->beeps, 0);
}

TEST_F(FaxListTest, TwoFaxesPrintedGiveTheirPages)
{
    show();
    const EntryHandle two = fax(QStringLiteral("R"), QStringLiteral("Two pages"), 1, 2);
    const EntryHandle three = fax(QStringLiteral("S"), QStringLiteral("Three pages"), 2, 3);
    const QString output = printIntoPdf();
    m_list->selectEntries({two, three});
    m_list->perform(QVXListAction::PrintDocument);
    acceptPrintDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(output).size() > 0; }));
    // Both faxes go into one job: 2 pages and 3 pages give 5.
    EXPECT_EQ(pagesOf(output), 5);
    EXPECT_EQ(messageBox(), nullptr);

    // A page range counts through the whole job.
    m_list->printer().setPrintRange(QPrinter::PageRange);
    // Pages 2 to 3 of the job are the last page of the first fax and the first page of the second,
    // 2 in all. Counted within each file the range would give 1 and 2 pages, so 3.
    m_list->printer().setPageRanges(QPageRanges::fromString(QStringLiteral("2-3")));
    // Prints directly, without the dialog, so the range set on the printer is used as it stands.
    // The output file is the same one and is written anew.
    const QVXFaxPrinting::Outcome outcome = QVXFaxPrinting::print(m_list->printer(), {m_list->fileOfEntry(two), m_list->fileOfEntry(three)});
    EXPECT_EQ(outcome.pages, 2);
    EXPECT_EQ(pagesOf(output), 2);
}

TEST_F(FaxListTest, AMissingFileBeepsAndTheOtherPrints)
{
    show();
    const EntryHandle gone = fax(QStringLiteral("R"), QStringLiteral("Gone"), 1, 0);
    const EntryHandle three = fax(QStringLiteral("R"), QStringLiteral("Three pages"), 2, 3);
    const QString output = printIntoPdf();
    m_list->selectEntries({gone, three});
    m_list->perform(QVXListAction::PrintDocument);
    // The beep for the missing file comes within perform(), before the dialog is answered.
    EXPECT_EQ(m_desktop->beeps, 1);
    acceptPrintDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(output).size() > 0; }));
    EXPECT_EQ(pagesOf(output), 3);
}

TEST_F(FaxListTest, AFileThatIsNoPdfIsNamedAndNotPrinted)
{
    show();
    const EntryHandle broken = fax(QStringLiteral("R"), QStringLiteral("Broken"), 1, 0);
    // This file exists, so it passes as present and fails only when it is read as a PDF. That
    // leads to a message with its name instead of a beep.
    TestFiles::write(m_list->fileOfEntry(broken), "this is no PDF");
    const QString output = printIntoPdf();
    m_list->selectEntries({broken});
    m_list->perform(QVXListAction::PrintDocument);
    ASSERT_TRUE(waitForMessageBox());
    EXPECT_TRUE(messageBox()->text().contains(QStringLiteral("R Broken.pdf"))) << qPrintable(messageBox()->text());
    // With nothing left to print, no dialog is offered and no output file is created.
    EXPECT_EQ(printDialog(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(output));

    // Beside a good one: the good one prints, the broken one is named afterwards.
    messageBox()->close();
    const EntryHandle one = fax(QStringLiteral("R"), QStringLiteral("One page"), 2, 1);
    m_list->selectEntries({broken, one});
    m_list->perform(QVXListAction::PrintDocument);
    acceptPrintDialog();
    // The message about the broken file appears after the dialog was accepted, and the single page
    // of the good fax is printed by then.
    ASSERT_TRUE(waitForMessageBox());
    EXPECT_EQ(pagesOf(output), 1);
}

TEST_F(FaxListTest, APreviewShowsTheFirstFaxAndMarksThemRead)
{
    StandInPreviewer previewer(m_session->sessionBus().address());
    ASSERT_TRUE(previewer.isRunning());
    ASSERT_TRUE(QTest::qWaitFor([] { return FilePreviewer::shared().isAvailable(); }));
    show();
    // The first fax has the later date, so it stands above the second and is the one to be
    // previewed.
    const EntryHandle first = fax(QStringLiteral("R"), QStringLiteral("First"), 2);
    const EntryHandle second = fax(QStringLiteral("R"), QStringLiteral("Second"), 1);
    const EntryHandle third = fax(QStringLiteral("S"), QStringLiteral("Third"), 3);
    m_list->selectEntries({first, second});
    // Space previews.
    m_list->tableView()->setFocus();
    QTest::keyClick(m_list->tableView(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewer.calls.size() == 1; }));
    EXPECT_EQ(previewer.calls.at(0).method, QStringLiteral("ShowFile"));
    // Only one file is sent to the previewer, but both selected faxes become read. The third was
    // not selected and stays unread.
    EXPECT_EQ(previewer.calls.at(0).uri, QUrl::fromLocalFile(m_list->fileOfEntry(first)).toString(QUrl::FullyEncoded));
    EXPECT_FALSE(unread(first));
    EXPECT_FALSE(unread(second));
    EXPECT_TRUE(unread(third));
    // The read marks are already saved and do not wait for a later save.
    EXPECT_FALSE(context().hasChanges());
    EXPECT_TRUE(m_list->isPreviewOpen());

    // While it is open, a new selection shows its first file.
    m_list->selectEntries({third});
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewer.calls.size() == 2; }));
    EXPECT_EQ(previewer.calls.at(1).uri, QUrl::fromLocalFile(m_list->fileOfEntry(third)).toString(QUrl::FullyEncoded));
    // A fax reached by changing the selection is marked as read too, not just those selected when
    // the preview opened.
    EXPECT_FALSE(unread(third));
    m_list->closeQuickLookPanel();
    // The third call follows two ShowFile calls and must be the Close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return previewer.calls.size() == 3; }));
    EXPECT_EQ(previewer.calls.at(2).method, QStringLiteral("Close"));
    EXPECT_FALSE(m_list->isPreviewOpen());
}

TEST_F(FaxListTest, WithoutAPreviewerNothingHappens)
{
    show();
    const EntryHandle first = fax(QStringLiteral("R"), QStringLiteral("First"), 1);
    m_list->selectEntries({first});
    EXPECT_FALSE(m_list->validate(QVXListAction::Preview));
    m_list->tableView()->setFocus();
    QTest::keyClick(m_list->tableView(), Qt::Key_Space);
    // Calls the handler directly, past the disabled action. Neither this nor the space key may
    // open a preview or mark the fax as read.
    m_list->onPreview();
    EXPECT_FALSE(m_list->isPreviewOpen());
    EXPECT_TRUE(unread(first));
}

TEST_F(FaxListTest, SavedAndDraggedAsTheirPdfs)
{
    show();
    const EntryHandle sent = fax(QStringLiteral("S"), QStringLiteral("Sent"), 1);
    // The caller owns the returned data, so it is held in a smart pointer.
    const std::unique_ptr<QMimeData> dragged(m_list->dragData({sent}));
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->urls(), QList<QUrl>{QUrl::fromLocalFile(sentFile(QStringLiteral("S Sent.pdf")))});
    QTemporaryDir folder;
    m_list->selectEntries({sent});
    m_list->perform(QVXListAction::Save);
    ASSERT_TRUE(waitForFileDialog());
    EXPECT_EQ(fileDialog()->defaultSuffix(), QStringLiteral("pdf"));
    // The dialog proposes the fax's own file name, and the test then chooses another folder and
    // name.
    EXPECT_TRUE(fileDialog()->selectedFiles().value(0).endsWith(QStringLiteral("S Sent.pdf")));
    choose(folder.filePath(QStringLiteral("Kopie.pdf")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(folder.filePath(QStringLiteral("Kopie.pdf"))); }));
    EXPECT_EQ(pagesOf(folder.filePath(QStringLiteral("Kopie.pdf"))), 1);
    // Once saved, the fax counts as read.
    EXPECT_FALSE(unread(sent));
}

TEST_F(FaxListTest, TheBoxsFaxesAndTheSentOnes)
{
    writeSent(QStringLiteral("alice_17_2024.03.12_10.15.00_0301234567_Report.pdf"), 2);
    // The trailing "_U" makes this one an unsuccessful fax, while the name without it counts as
    // sent.
    writeSent(QStringLiteral("alice_18_2024.03.12_11.00.00_0309876_Offer_U.pdf"));
    const QString password = QStringLiteral("usb-stick-geheim");
    m_model->setMajorVersion(29);
    m_model->setMinorVersion(4);
    m_model->setHasStoragePassword(true);
    ASSERT_TRUE(m_model->setStoragePassword(password).ok());
    // Access to the storage is set up before the refresh, which is what brings in the box's faxes.
    m_model->setStorageAccessEnabled(true);
    m_model->setStorageAnalyzed(true);
    m_list->perform(QVXListAction::Refresh);
    // Four entries are expected: two from the box and the two files written above. The fetch runs
    // in the background, hence the longer limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->shownEntries().size() == 4 && m_manager->waitForTasks(0); }, 20000));
    ASSERT_TRUE(waitForPageCounts());
    m_list->filterContentWithID(0);
    // Kind 0 shows the two received and the one sent fax; the unsuccessful one is left out, as 4
    // less 1 is 3.
    EXPECT_EQ(m_list->shownEntries().size(), 3);
    m_list->filterContentWithID(1);
    EXPECT_EQ(m_list->shownEntries().size(), 2);
    for (const EntryHandle &entry : m_list->shownEntries())
        EXPECT_GT(pagesOf(m_list->fileOfEntry(entry)), 0) << qPrintable(m_list->fileOfEntry(entry));
    m_list->filterContentWithID(2);
    EXPECT_EQ(m_list->shownEntries().size(), 1);
    EXPECT_EQ(m_list->newSentFaxesCount(), 1);
    EXPECT_EQ(m_list->newReceivedFaxesCount(), 2);
}

TEST_F(FaxListTest, WorkedByKeyboardAlone)
{
    show();
    const EntryHandle received = fax(QStringLiteral("R"), QStringLiteral("Received"), 1);
    QVXQLTableView *table = m_list->tableView();
    m_field->setFocus();
    QTest::keyClick(m_field, Qt::Key_Tab);
    ASSERT_TRUE(table->hasFocus());
    // With a single entry in the list, the first press of Down selects it.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(m_list->selectedEntries(), QList<EntryHandle>{received});
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(m_desktop->openedUrls.size(), 1);
    // The Menu key: print from the menu.
    printIntoPdf();
    QTest::keyClick(table, Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->contextMenu()->isVisible(); }));
    // Makes the print entry the current one, so that Return triggers it as a user's key press
    // would.
    m_list->contextMenu()->setActiveAction(m_list->action(QVXListAction::PrintDocument));
    QTest::keyClick(m_list->contextMenu(), Qt::Key_Return);
    acceptPrintDialog();
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_TRUE(waitForMessageBox());
    EXPECT_EQ(messageBox()->text(), Localized::string(QStringLiteral("DeleteFaxObjectsFilesMessageText")));
    // Escape answers the question about deleting without confirming it.
    QTest::keyClick(messageBox(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageBox() == nullptr; }));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Tab);
    // Tab must lead out of the table again, or a keyboard user would be stuck in it.
    EXPECT_FALSE(table->hasFocus());
}

} // namespace
