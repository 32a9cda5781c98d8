// The list base: filters, search, the count of new entries, deleting with a
// question, copying files out, and the table worked by keyboard.
#include "tests/Parlovo/UI/ListView/ListViewTestSupport.h"

#include "Parlovo/UI/ListView/QVXCountProxyModel.h"
#include "Parlovo/Store/StoreTableModel.h"
#include "Parlovo/UI/ListView/QVXListFileCopy.h"
#include "tests/support/FileAccessChecks.h"
#include "tests/support/TestFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// A list of messages with files in a folder of the test's.
class TestList final : public QVXListView
{
public:
    TestList(QVXFritzDataManager &manager, QString folder)
        : QVXListView(manager, StoreEntity::TamListEntry)
        , m_folder(std::move(folder))
    {
        setSearchKeys({ListEntryKey::name, ListEntryKey::remotePhoneNumber});
        setColumns({{QStringLiteral("displayName"), QStringLiteral("Name")},
                    {ListEntryKey::remotePhoneNumber, QStringLiteral("Number")},
                    {ListEntryKey::date, QStringLiteral("Date")}});
        // false means descending, so the newest entry comes first; the expected orders in the
        // tests rest on this.
        setSortDescriptors({{ListEntryKey::date, false}});
        // The list calls this once deletion is settled, by the question or without it. Handles are
        // noted before the entries go, so a test can still compare them afterwards.
        setDeletion(QStringLiteral("DeleteTestObjects"), [this](const QList<EntryHandle> &entries) {
            deleted.append(entries);
            for (const EntryHandle &entry : entries)
                dataManager().managedObjectContext().remove(entry);
        });
        // supports() alone would not do: action() gives the QAction added here, and null for one
        // that was not added, such as Preview.
        addAction(QVXListAction::OpenDocument, QStringLiteral("ListOpen"));
        addAction(QVXListAction::Save, QStringLiteral("ListSaveAs"));
        setMenuActions({QVXListAction::OpenDocument, QVXListAction::Save, QVXListAction::ToggleStatus,
                        QVXListAction::Delete, QVXListAction::Refresh});
        setDragsFiles(true);
    }

    bool supports(QVXListAction action) const override
    {
        return action == QVXListAction::OpenDocument || action == QVXListAction::Save || QVXListView::supports(action);
    }
    void filterContentWithID(int identifier) override
    {
        // A negative number stands for no filter. The lambda copies the identifier, because the
        // list keeps calling it after this function has returned.
        if (identifier < 0)
            setListTypeFilter({});
        else
            setListTypeFilter([identifier](const QVXListRow &row) { return row.value(ListEntryKey::tamId).toInt() == identifier; });
    }
    void onRefresh() override { ++refreshes; }
    void onSave() override { saveSelectedFiles(QStringLiteral("wav"), QStringLiteral("TestFiles")); }
    QString fileOfEntry(const EntryHandle &entry) const override
    {
        // Returns an empty string for an entry without a file name, but does not look whether the
        // file exists. The tests with gone.wav depend on that: the list itself has to notice the
        // missing file.
        const QString local = dataManager().managedObjectContext().value(entry, ListEntryKey::localFile).toString();
        return local.isEmpty() ? QString() : m_folder + QLatin1Char('/') + local;
    }

    QList<EntryHandle> deleted;
    int refreshes = 0;

protected:
    void performAction(QVXListAction action) override
    {
        // Opening is handled here and the rest goes to the base class; without that call, other
        // actions arriving here would be swallowed.
        if (action == QVXListAction::OpenDocument)
            openSelectedFiles();
        else
            QVXListView::performAction(action);
    }

private:
    QString m_folder;
};

using TestFiles::write;

QByteArray contentOf(const QString &path)
{
    return TestFiles::read(path);
}

class ListBaseTest : public ListViewTest
{
protected:
    void SetUp() override
    {
        ListViewTest::SetUp();
        makeManager();
        ASSERT_TRUE(m_files.isValid());
        m_list = new TestList(*m_manager, m_files.path());
    }

    void TearDown() override
    {
        // The list goes before the manager it refers to. When it sits in the test window, deleting
        // it also takes it out of the window's children, so the window does not delete it a second
        // time.
        delete m_list;
        ListViewTest::TearDown();
    }

    EntryHandle message(const QString &name, int tamId, const QVariantMap &more = {})
    {
        QVariantMap values = more;
        values.insert(ListEntryKey::name, name);
        values.insert(ListEntryKey::tamId, tamId);
        // Without a given date, entries lie one minute apart: the first at 10:01, the second at
        // 10:02. Order of insertion is thus order of age, and the last one added is shown first.
        if (!values.contains(ListEntryKey::date))
            values.insert(ListEntryKey::date, QDateTime(QDate(2024, 5, 1), QTime(10, 0)).addSecs(60 * ++m_minutes));
        return insert(StoreEntity::TamListEntry, values);
    }
    // A message with a file of that content.
    EntryHandle messageWithFile(const QString &name, const QString &file, const QByteArray &content)
    {
        // The file is there before the entry that names it is inserted. The entry starts unread,
        // so tests can tell whether opening or saving took the mark away.
        write(m_files.filePath(file), content, 0600);
        return message(name, 0, {{ListEntryKey::localFile, file}, {ListEntryKey::unread, true}});
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (const EntryHandle &entry : m_list->shownEntries())
            names.append(m_manager->managedObjectContext().value(entry, ListEntryKey::name).toString());
        return names;
    }

    QTemporaryDir m_files;
    TestList *m_list = nullptr;
    int m_minutes = 0;
};

TEST_F(ListBaseTest, TheListTypeFilterAndTheSearchCombine)
{
    message(QStringLiteral("Anna Müller"), 0);
    message(QStringLiteral("Bernd"), 0, {{ListEntryKey::remotePhoneNumber, QStringLiteral("0301234")}});
    message(QStringLiteral("Anna Schmidt"), 1);
    message(QStringLiteral("Carla"), 1);
    message(QStringLiteral("Barbara"), 1);

    struct Case
    {
        int listType; // -1: none
        QString search;
        QStringList shown; // newest first
    };
    // The search text is split at white space, and case and accents do not count. For the words a
    // and b, Barbara is the one name with both letters; Bernd lacks an a and Carla a b. In "0301
    // bernd" one word is found in the number and the other in the name. White space alone acts
    // like no search, so the three entries of type 1 remain.
    const QList<Case> cases{
        {-1, QString(), {QStringLiteral("Barbara"), QStringLiteral("Carla"), QStringLiteral("Anna Schmidt"),
                         QStringLiteral("Bernd"), QStringLiteral("Anna Müller")}},
        {1, QString(), {QStringLiteral("Barbara"), QStringLiteral("Carla"), QStringLiteral("Anna Schmidt")}},
        {-1, QStringLiteral("anna"), {QStringLiteral("Anna Schmidt"), QStringLiteral("Anna Müller")}},
        {1, QStringLiteral("anna"), {QStringLiteral("Anna Schmidt")}},
        // Every word must match, in any of the keys.
        {-1, QStringLiteral("  a \t b "), {QStringLiteral("Barbara")}},
        {-1, QStringLiteral("muller"), {QStringLiteral("Anna Müller")}},
        {-1, QStringLiteral("ANNA MÜLLER"), {QStringLiteral("Anna Müller")}},
        {-1, QStringLiteral("0301 bernd"), {QStringLiteral("Bernd")}},
        {0, QStringLiteral("carla"), {}},
        {1, QStringLiteral(" \t "), {QStringLiteral("Barbara"), QStringLiteral("Carla"), QStringLiteral("Anna Schmidt")}},
    };
    // m_list carries its filter and search from one round to the next, so both are set anew in
    // each order, and the reset in between starts the second order from the full list.
    for (const Case &c : cases) {
        m_list->filterContentWithID(c.listType);
        m_list->onSearch(c.search);
        EXPECT_EQ(shownNames(), c.shown) << c.listType << " " << qPrintable(c.search);
        // The other way round gives the same.
        m_list->onSearch(QString());
        m_list->filterContentWithID(-1);
        m_list->onSearch(c.search);
        m_list->filterContentWithID(c.listType);
        EXPECT_EQ(shownNames(), c.shown) << c.listType << " " << qPrintable(c.search);
    }
}

TEST_F(ListBaseTest, TheSearchFollowsChangedNames)
{
    const EntryHandle anna = message(QStringLiteral("Anna"), 0);
    m_list->onSearch(QStringLiteral("jürgen"));
    EXPECT_TRUE(shownNames().isEmpty());
    // There is no new call to onSearch: the change in the store has to make the list test the row
    // again under the search already set.
    context().setValue(anna, ListEntryKey::name, QStringLiteral("Jürgen"));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Jürgen")});
}

TEST_F(ListBaseTest, NewItemsFollowInsertsTogglesAndDeletes)
{
    QSignalSpy changes(m_list, &QVXListView::newItemsChanged);
    EXPECT_EQ(m_list->newItems(), 0);
    const EntryHandle first = message(QStringLiteral("Anna"), 0, {{ListEntryKey::unread, true}});
    message(QStringLiteral("Bernd"), 0);
    EXPECT_EQ(m_list->newItems(), 1);
    // Bernd is not unread, so inserting him leaves the count at 1 and sends no second signal.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.last().at(0).toInt(), 1);

    m_list->selectEntries({first});
    m_list->onToggleStatus();
    EXPECT_EQ(m_list->newItems(), 0);
    EXPECT_EQ(changes.last().at(0).toInt(), 0);
    m_list->onToggleStatus();
    EXPECT_EQ(m_list->newItems(), 1);
    // The toggles were saved.
    EXPECT_FALSE(context().hasChanges());

    const EntryHandle third = message(QStringLiteral("Carla"), 1, {{ListEntryKey::unread, true}});
    EXPECT_EQ(m_list->newItems(), 2);
    // Carla is the one entry with tamId 1, so the narrowed count is 1, while newItems counts Anna
    // too and gives 2.
    EXPECT_EQ(m_list->countModel()->count([](const QVXListRow &row) { return row.value(ListEntryKey::tamId).toInt() == 1; }), 1);
    // Removed straight from the store, not through the list, so the count has to follow the
    // store's own changes.
    context().remove(first);
    EXPECT_EQ(m_list->newItems(), 1);
    context().remove(third);
    EXPECT_EQ(m_list->newItems(), 0);
    EXPECT_EQ(changes.last().at(0).toInt(), 0);
}

TEST_F(ListBaseTest, ActionsOnTheSelectionNeedOne)
{
    message(QStringLiteral("Anna"), 0);
    EXPECT_TRUE(m_list->validate(QVXListAction::Refresh));
    // Nothing is selected yet. The check covers both the answer of validate() and the state of the
    // QAction, so the two cannot drift apart.
    for (const QVXListAction action : {QVXListAction::Delete, QVXListAction::ToggleStatus, QVXListAction::OpenDocument,
                                       QVXListAction::Save}) {
        EXPECT_FALSE(m_list->validate(action));
        EXPECT_FALSE(m_list->action(action)->isEnabled());
    }
    EXPECT_FALSE(m_list->supports(QVXListAction::Preview));
    EXPECT_EQ(m_list->action(QVXListAction::Preview), nullptr);
    m_list->selectEntries(m_list->shownEntries());
    for (const QVXListAction action : {QVXListAction::Delete, QVXListAction::ToggleStatus, QVXListAction::OpenDocument,
                                       QVXListAction::Save})
        EXPECT_TRUE(m_list->action(action)->isEnabled());
    // A selection is not enough by itself: TestList does not offer PlayMessage, so it stays
    // invalid.
    EXPECT_FALSE(m_list->validate(QVXListAction::PlayMessage));
}

TEST_F(ListBaseTest, DeletingAsksUnlessSuppressed)
{
    showInWindow(m_list);
    const EntryHandle anna = message(QStringLiteral("Anna"), 0);
    m_list->selectEntries({anna});

    // Ticked and cancelled: nothing deleted, never asked again.
    m_list->onDelete();
    ASSERT_TRUE(waitForMessageBox());
    QMessageBox *question = messageBox();
    EXPECT_EQ(question->windowModality(), Qt::WindowModal);
    EXPECT_EQ(question->defaultButton()->text(), Localized::string(QStringLiteral("Delete")));
    EXPECT_EQ(question->informativeText(), Localized::string(QStringLiteral("DeleteObjectsInfoText")));
    // Plain text keeps characters such as angle brackets in the question from being read as
    // markup.
    EXPECT_EQ(question->textFormat(), Qt::PlainText);
    ASSERT_NE(question->checkBox(), nullptr);
    // The tick is stored even when the question is refused. So nothing is deleted now, yet the
    // next onDelete goes ahead without a box.
    question->checkBox()->setChecked(true);
    buttonOf(question, QMessageBox::RejectRole)->click();
    QApplication::processEvents();
    EXPECT_TRUE(m_list->deleted.isEmpty());
    EXPECT_TRUE(UserDefaults::standard()->boolValue(QVXDeleteObjectConfirmationSuppressed));

    // Suppressed: deleted at once.
    m_list->onDelete();
    EXPECT_EQ(messageBox(), nullptr);
    EXPECT_EQ(m_list->deleted, QList<EntryHandle>{anna});
}

TEST_F(ListBaseTest, WhatIsDeletedIsWhatWasSelectedWhenAsked)
{
    showInWindow(m_list);
    const EntryHandle anna = message(QStringLiteral("Anna"), 0);
    const EntryHandle bernd = message(QStringLiteral("Bernd"), 0);
    m_list->selectEntries({anna});
    m_list->onDelete();
    ASSERT_TRUE(waitForMessageBox());
    // A refresh meanwhile brings new entries and the user's selection moves.
    const EntryHandle carla = message(QStringLiteral("Carla"), 0);
    // By now the selection is Bernd and Carla, but the question was about Anna. The handles have
    // to be taken when asking; reading the selection at the click would delete the wrong two.
    m_list->selectEntries({bernd, carla});
    messageBox()->defaultButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(m_list->deleted, QList<EntryHandle>{anna});
    EXPECT_TRUE(context().isAlive(bernd));
    EXPECT_TRUE(context().isAlive(carla));
}

TEST_F(ListBaseTest, CopyingOutNeverHarmsWhatIsThere)
{
    QTemporaryDir destinations;
    const QString source = m_files.filePath(QStringLiteral("rec.0.000.wav"));
    write(source, "recording");

    // Into a folder: inside it, under the entry's own name.
    Result<QString> written = QVXListFileCopy::copyOut(source, destinations.path());
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, QStringLiteral("rec.0.000.wav"));
    EXPECT_EQ(contentOf(destinations.filePath(QStringLiteral("rec.0.000.wav"))), "recording");

    // Onto a file: it is replaced.
    const QString other = destinations.filePath(QStringLiteral("Anruf von Anna.wav"));
    write(other, "older");
    written = QVXListFileCopy::copyOut(source, other);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(*written, QStringLiteral("Anruf von Anna.wav"));
    EXPECT_EQ(contentOf(other), "recording");

    // Onto the entry's own file, also by way of its folder or a link: refused, the file intact.
    for (const QString &destination : {source, m_files.path(), destinations.filePath(QStringLiteral("link.wav"))}) {
        if (destination.endsWith(QStringLiteral("link.wav"))) {
            ASSERT_TRUE(QFile::link(source, destination));
        }
        written = QVXListFileCopy::copyOut(source, destination);
        ASSERT_FALSE(written.ok()) << qPrintable(destination);
        EXPECT_EQ(written.error().code(), QVXListViewErrorOwnFile);
        EXPECT_EQ(contentOf(source), "recording");
    }

    // A folder named like the entry stays as it is.
    QTemporaryDir third;
    // The target name is taken by a folder that holds a file. Replacing it as one replaces a file
    // would lose keep.txt, hence a separate error.
    ASSERT_TRUE(QDir(third.path()).mkdir(QStringLiteral("rec.0.000.wav")));
    write(third.filePath(QStringLiteral("rec.0.000.wav/keep.txt")), "keep");
    written = QVXListFileCopy::copyOut(source, third.path());
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().code(), QVXListViewErrorFolderInTheWay);
    EXPECT_EQ(contentOf(third.filePath(QStringLiteral("rec.0.000.wav/keep.txt"))), "keep");

    // A missing file copies nothing.
    EXPECT_EQ(QVXListFileCopy::copyOut(m_files.filePath(QStringLiteral("gone.wav")), destinations.path()).error().code(),
              QVXListViewErrorNoFile);
}

TEST_F(ListBaseTest, SavingIntoAReadOnlyFolderShowsTheErrorAndKeepsTheFile)
{
    showInWindow(m_list);
    const EntryHandle anna = messageWithFile(QStringLiteral("Anna"), QStringLiteral("rec.0.001.wav"), "new recording");
    QTemporaryDir destinations;
    const QString existing = destinations.filePath(QStringLiteral("Anna.wav"));
    write(existing, "what the user had");
    // Read and enter, but no write: no new file can be created next to the old one. Anna.wav keeps
    // its own permissions, so checking its content shows that the failed save did not write into
    // it directly.
    ASSERT_TRUE(QFile::setPermissions(destinations.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Permission bits do not hold back a process with root rights, and then the save would
    // succeed; the test goes on only if this guard reports ok.
    ScopedFileAccessChecks checks;
    ASSERT_TRUE(checks.ok());

    m_list->selectEntries({anna});
    m_list->onSave();
    ASSERT_TRUE(waitForFileDialog());
    EXPECT_EQ(fileDialog()->windowModality(), Qt::WindowModal);
    choose(existing);
    ASSERT_TRUE(waitForMessageBox());
    EXPECT_TRUE(messageBox()->text().contains(QStringLiteral("Anna.wav"))) << qPrintable(messageBox()->text());
    EXPECT_EQ(contentOf(existing), "what the user had");
    // Hidden files are listed too, so a temporary file left behind by the failed copy would show
    // up.
    EXPECT_EQ(QDir(destinations.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Anna.wav")});
    // Not saved: still unread.
    EXPECT_TRUE(context().value(anna, ListEntryKey::unread).toBool());
    // Write permission is given back so that the temporary folder can delete its content.
    QFile::setPermissions(destinations.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(ListBaseTest, SavingSeveralAsksForEachInTurnAndMarksThemRead)
{
    showInWindow(m_list);
    const EntryHandle anna = messageWithFile(QStringLiteral("Anna"), QStringLiteral("rec.0.000.wav"), "anna");
    const EntryHandle bernd = messageWithFile(QStringLiteral("Bernd"), QStringLiteral("rec.0.001.wav"), "bernd");
    QTemporaryDir destinations;
    m_list->selectEntries({anna, bernd});
    m_list->onSave();
    // Newest first: Bernd, then Anna.
    ASSERT_TRUE(waitForFileDialog());
    // The dialog proposes the stored file's name, which is how the test tells whose turn it is.
    EXPECT_TRUE(fileDialog()->selectedFiles().value(0).endsWith(QStringLiteral("rec.0.001.wav")));
    choose(destinations.filePath(QStringLiteral("bernd.wav")));
    // The first dialog may still be visible for a moment, so the wait looks for the second one's
    // proposed name and not merely for a dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return fileDialog() && fileDialog()->selectedFiles().value(0).endsWith(QStringLiteral("rec.0.000.wav"));
    }));
    // Cancelling the second leaves the first one's result standing: Bernd is written and marked
    // read, Anna stays unread.
    dismissFileDialog();
    QApplication::processEvents();
    EXPECT_EQ(contentOf(destinations.filePath(QStringLiteral("bernd.wav"))), "bernd");
    EXPECT_FALSE(QFileInfo::exists(destinations.filePath(QStringLiteral("rec.0.000.wav"))));
    EXPECT_FALSE(context().value(bernd, ListEntryKey::unread).toBool());
    EXPECT_TRUE(context().value(anna, ListEntryKey::unread).toBool());
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(ListBaseTest, OpeningOpensOnlyFilesThatAreThereAndKeepsTheMarkOnFailure)
{
    const EntryHandle anna = messageWithFile(QStringLiteral("Anna"), QStringLiteral("rec.0.000.wav"), "anna");
    const EntryHandle gone = message(QStringLiteral("Gone"), 0, {{ListEntryKey::localFile, QStringLiteral("gone.wav")},
                                                                 {ListEntryKey::unread, true}});
    showInWindow(m_list);
    // One file exists and one does not. The missing one costs a beep, not the whole action: Anna
    // is opened and marked read, Gone keeps its mark.
    m_list->selectEntries({anna, gone});
    m_list->perform(QVXListAction::OpenDocument);
    EXPECT_EQ(m_desktop->openedUrls, QList<QUrl>{QUrl::fromLocalFile(m_files.filePath(QStringLiteral("rec.0.000.wav")))});
    EXPECT_EQ(m_desktop->beeps, 1);
    EXPECT_FALSE(context().value(anna, ListEntryKey::unread).toBool());
    EXPECT_TRUE(context().value(gone, ListEntryKey::unread).toBool());
    EXPECT_FALSE(context().hasChanges());

    // Nothing opens it: the failure is shown and the mark stays.
    context().setValue(anna, ListEntryKey::unread, true);
    // Unlike the missing file, a refusal by the desktop brings up a message box. Anna was set to
    // unread again beforehand, so the last check can tell whether the mark was kept.
    m_desktop->refuse = true;
    m_list->selectEntries({anna});
    m_list->perform(QVXListAction::OpenDocument);
    ASSERT_TRUE(waitForMessageBox());
    EXPECT_TRUE(context().value(anna, ListEntryKey::unread).toBool());
}

TEST_F(ListBaseTest, DraggedEntriesCarryTheirFiles)
{
    const EntryHandle anna = messageWithFile(QStringLiteral("Anna"), QStringLiteral("rec.0.000.wav"), "anna");
    const EntryHandle gone = message(QStringLiteral("Gone"), 0, {{ListEntryKey::localFile, QStringLiteral("gone.wav")}});
    // The caller owns the result. Entries whose file does not exist are left out, and when none
    // remains dragData gives null instead of empty data.
    std::unique_ptr<QMimeData> data(m_list->dragData({anna, gone}));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(m_files.filePath(QStringLiteral("rec.0.000.wav")))});
    EXPECT_EQ(m_list->dragData({gone}), nullptr);
    EXPECT_TRUE(m_list->tableView()->dragEnabled());
    EXPECT_TRUE(m_list->listModel()->flags(m_list->listModel()->index(0, 0)) & Qt::ItemIsDragEnabled);
}

TEST_F(ListBaseTest, AHeaderClickSortsByItsColumn)
{
    message(QStringLiteral("Carla"), 0);
    // The small letter shows that sorting ignores case: by character code, anna would come after
    // Carla.
    message(QStringLiteral("anna"), 0);
    message(QStringLiteral("Bernd"), 0);
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Bernd"), QStringLiteral("anna"), QStringLiteral("Carla")}));
    QHeaderView *header = m_list->tableView()->horizontalHeader();
    // Moving the indicator emits the same signal as a click on the header, so no mouse position
    // has to be worked out.
    header->setSortIndicator(m_list->listModel()->store().displayNameColumn(), Qt::AscendingOrder);
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("anna"), QStringLiteral("Bernd"), QStringLiteral("Carla")}));
    header->setSortIndicator(m_list->listModel()->store().displayNameColumn(), Qt::DescendingOrder);
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Carla"), QStringLiteral("Bernd"), QStringLiteral("anna")}));
}

TEST_F(ListBaseTest, WorkedByKeyboardAlone)
{
    const EntryHandle anna = messageWithFile(QStringLiteral("Anna"), QStringLiteral("rec.0.000.wav"), "anna");
    showInWindow(m_list);
    // Tab from the field has to land on the table; Down then selects the first row, as none was
    // current before.
    m_field->setFocus();
    QTest::keyClick(m_field, Qt::Key_Tab);
    QVXQLTableView *table = m_list->tableView();
    ASSERT_TRUE(table->hasFocus());
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(m_list->selectedEntries(), QList<EntryHandle>{anna});

    // Space: this list shows no preview.
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(m_list->selectedEntries(), QList<EntryHandle>{anna});
    // Return opens.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(m_desktop->openedUrls.size(), 1);
    // The Menu key opens the context menu at the row, its actions enabled as they apply.
    QTest::keyClick(table, Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_list->contextMenu()->isVisible(); }));
    EXPECT_TRUE(m_list->action(QVXListAction::Delete)->isEnabled());
    QTest::keyClick(m_list->contextMenu(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_list->contextMenu()->isVisible(); }));
    // Delete asks; Escape cancels.
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_TRUE(waitForMessageBox());
    QTest::keyClick(messageBox(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return messageBox() == nullptr; }));
    EXPECT_TRUE(m_list->deleted.isEmpty());
    // The box was not ticked, so cancelling leaves the question in force and Delete asks again.
    // Return then presses the default button, which is Delete, as DeletingAsksUnlessSuppressed
    // checks.
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_TRUE(waitForMessageBox());
    QTest::keyClick(messageBox(), Qt::Key_Return);
    EXPECT_EQ(m_list->deleted, QList<EntryHandle>{anna});
    // Tab leaves the table.
    table->setFocus();
    // A table view normally uses Tab to go from cell to cell, which would hold keyboard users
    // inside; here it has to move the focus on.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_FALSE(table->hasFocus());
}

} // namespace
