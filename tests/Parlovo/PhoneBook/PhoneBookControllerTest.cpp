// The editor against the simulated box: what is shown, saving on the three
// kinds of box, deleting, refusals and the keyboard.
#include "tests/Parlovo/PhoneBook/PhoneBookEditorTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>

namespace {

using namespace QVXFritzBoxPhoneBookEntry;

// The class adds nothing to its base and gives these tests a suite name of their own. They follow
// two patterns. On a classic box single entries are written, awaited with settleClassic() and read
// from store().changes(). On a TR-064 box a phone book is uploaded as a whole document, awaited
// with settleUploads() and counted with imports().
class PhoneBookControllerTest : public PhoneBookEditorTest
{
};

TEST_F(PhoneBookControllerTest, ShowsTheClassicPhoneBookInTheBoxsOrderOneLinePerNumber)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    EXPECT_EQ(rowNames(), boxNames());
    EXPECT_TRUE(m_editor->table()->isColumnHidden(PhoneBookTableModel::PhonebookColumn));
    QTableView *table = m_editor->table();
    const int anna = rowNamed(QStringLiteral("Anna Alt"));
    const int bernd = rowNamed(QStringLiteral("Bernd Bäcker"));
    // Subtracting the two heights cancels whatever padding a row has. Three lines less one leave
    // exactly two line spacings.
    EXPECT_EQ(table->rowHeight(anna) - table->rowHeight(bernd), 2 * table->fontMetrics().lineSpacing())
        << "three numbers, three lines";
    // The numbers appear in the order work, mobile, home, joined by line breaks, each with its
    // kind in brackets.
    EXPECT_EQ(m_editor->model()->index(anna, PhoneBookTableModel::NumbersColumn).data().toString(),
              QStringLiteral("0302222222 [work]\n01701234567 [mobile]\n0301111111 [home]"));
    EXPECT_FALSE(m_editor->isReadOnly());
}

TEST_F(PhoneBookControllerTest, OpeningAndClosingWithoutAChangeWritesNothing)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    editRow(rowNamed(QStringLiteral("Anna Alt")));
    // Tab makes the first field end its editing, so the live checks run once although nothing was
    // changed.
    press(Qt::Key_Tab);
    press(Qt::Key_Escape);
    EXPECT_FALSE(m_editor->isEditing());
    EXPECT_EQ(bubble(), nullptr);
    // A write that does not happen gives no signal to wait for, so the test allows a fixed time in
    // which a wrong one could arrive.
    QTest::qWait(200);
    EXPECT_TRUE(store().changes().isEmpty());
    EXPECT_EQ(m_phoneBook->pendingOperations(), 0);
}

TEST_F(PhoneBookControllerTest, AnInvalidEditShowsItsErrorAndLeavesTheBoxAsItWas)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    const QList<FakePhoneBookEntry> before = store().classicEntries();
    // The entry is copied before the edit begins. Later changes to the model cannot reach this
    // copy, so it can be compared both during the edit and after Cancel.
    const QVariantMap heldBefore = m_model->phoneBook().at(rowNamed(QStringLiteral("Anna Alt"))).toMap();
    editRow(rowNamed(QStringLiteral("Anna Alt")));
    retype(QVXPhoneBookNameKey, QString());
    press(Qt::Key_Return);
    ASSERT_TRUE(m_editor->isEditing()) << "the bubble stays open";
    ASSERT_NE(m_editor->errorBubble(), nullptr);
    // One error has to show in three places with the same text: the error bubble, the field's tool
    // tip and its accessible description, which assistive technology reads.
    EXPECT_EQ(m_editor->validationError()->code(), QVXFritzPhoneBookNameIsEmpty);
    EXPECT_EQ(m_editor->errorBubble()->text(), Localized::string(QStringLiteral("nameIsEmpty")));
    EXPECT_EQ(bubble()->nameField()->toolTip(), m_editor->errorBubble()->text());
    EXPECT_EQ(bubble()->nameField()->accessibleDescription(), m_editor->errorBubble()->text());
    // Beside the name field: at 90 % of its width and half its height.
    const QRect field(bubble()->nameField()->mapTo(m_window, QPoint(0, 0)), bubble()->nameField()->size());
    EXPECT_EQ(m_editor->errorBubble()->geometry().topLeft(),
              QPoint(field.x() + qRound(0.9 * field.width()), field.y() + qRound(0.5 * field.height())));
    EXPECT_TRUE(sameContent(m_model->phoneBook().at(rowNamed(QStringLiteral("Anna Alt"))).toMap(), heldBefore))
        << "the model's entry was never touched";

    // Cancel leaves everything as it was.
    bubble()->cancelButton()->click();
    EXPECT_FALSE(m_editor->isEditing());
    EXPECT_EQ(m_editor->errorBubble(), nullptr);
    EXPECT_EQ(bubble(), nullptr);
    QTest::qWait(200);
    EXPECT_TRUE(store().changes().isEmpty());
    EXPECT_TRUE(sameContent(m_model->phoneBook().at(rowNamed(QStringLiteral("Anna Alt"))).toMap(), heldBefore));
    EXPECT_EQ(store().classicEntries().size(), before.size());
}

TEST_F(PhoneBookControllerTest, AnAbandonedNewEntryGoesWithoutAWord)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    const QStringList before = rowNames();

    // Left empty, Escape: the row goes.
    addByKeyboard();
    // The row is in the table as soon as the entry is begun, before anything is saved, so
    // abandoning it has to take the row out again.
    EXPECT_EQ(m_editor->model()->rowCount(), before.size() + 1);
    press(Qt::Key_Escape);
    EXPECT_FALSE(m_editor->isEditing());
    EXPECT_EQ(m_editor->errorBubble(), nullptr);
    EXPECT_EQ(rowNames(), before);

    // A name but no number (three numbers per entry), saved: dropped silently too.
    addByKeyboard();
    type(QStringLiteral("Nur Name"));
    press(Qt::Key_Tab);
    EXPECT_EQ(m_editor->errorBubble(), nullptr) << "nothing shown while typing";
    // A new entry without a number closes and goes, whereas an existing entry whose name was
    // cleared keeps its bubble open with an error.
    press(Qt::Key_Return);
    EXPECT_FALSE(m_editor->isEditing());
    EXPECT_EQ(m_editor->errorBubble(), nullptr);
    EXPECT_EQ(rowNames(), before);
    QTest::qWait(200);
    EXPECT_TRUE(store().changes().isEmpty());
    // The model has to forget the entry too, not only the table, so nothing is left waiting to be
    // created in the box.
    EXPECT_TRUE(m_model->phoneBookItemsNotYetCreatedInBox().isEmpty());
}

TEST_F(PhoneBookControllerTest, EscapeSavesAnEditedNameInTheTableAndInTheBox)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    // The position comes from the box's own list rather than from the table row, and is taken
    // before the change, while the old name can still be found.
    const int position = boxNames().indexOf(QStringLiteral("Bernd Bäcker"));
    editRow(rowNamed(QStringLiteral("Bernd Bäcker")));
    retype(QVXPhoneBookNameKey, QStringLiteral("Bernd Becker"));
    const int loads = m_didLoad;
    press(Qt::Key_Escape);
    EXPECT_FALSE(m_editor->isEditing());
    // This is checked before settleClassic(), so the new name comes from the editor's own update
    // and not from a reload.
    EXPECT_TRUE(rowNames().contains(QStringLiteral("Bernd Becker"))) << "at once in the table";
    EXPECT_TRUE(m_editor->table()->hasFocus()) << "the focus goes back to the table";
    settleClassic(loads);
    ASSERT_FALSE(store().changes().isEmpty());
    EXPECT_EQ(store().changes().first().kind, FakePhoneBookChange::Kind::Write);
    EXPECT_EQ(store().changes().first().position, position) << "written where the box keeps the entry";
    EXPECT_TRUE(store().changes().first().accepted);
    EXPECT_TRUE(boxNames().contains(QStringLiteral("Bernd Becker")));
    EXPECT_FALSE(boxNames().contains(QStringLiteral("Bernd Bäcker")));
    EXPECT_TRUE(rowNames().contains(QStringLiteral("Bernd Becker")));
}

TEST_F(PhoneBookControllerTest, LiveChecksNeverCorrectWhatIsBeingTyped)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    editRow(rowNamed(QStringLiteral("Bernd Bäcker")));
    // A vanity typed before its speed dial, a number with its access code.
    retype(QStringLiteral("work.vanity"), QStringLiteral("baecker"));
    press(Qt::Key_Tab);
    retype(QStringLiteral("work.phoneNumber"), QStringLiteral("+49403333333"));
    press(Qt::Key_Tab);
    const PhoneBookEditSession *session = m_editor->editSession();
    ASSERT_NE(session, nullptr);
    // The session and the field hold different forms of one value. Typing "baecker" puts
    // "**8BAECKER" into the session, while the field shows "BAECKER" without the prefix.
    EXPECT_EQ(session->value(QStringLiteral("work.vanity")).toString(), QStringLiteral("**8BAECKER"));
    // The number stays exactly as typed during the edit. It is corrected only on save, where
    // "+49403333333" becomes "0403333333".
    EXPECT_EQ(session->value(QStringLiteral("work.phoneNumber")).toString(), QStringLiteral("+49403333333"));
    EXPECT_EQ(bubble()->lineEdit(QStringLiteral("work.vanity"))->text(), QStringLiteral("BAECKER"));
    EXPECT_EQ(m_editor->errorBubble(), nullptr);
    // The speed dial is typed as one digit and reaches the box as "09", filled up to two digits on
    // save.
    retype(QStringLiteral("work.speedDial"), QStringLiteral("9"));
    const int loads = m_didLoad;
    press(Qt::Key_Return);
    EXPECT_FALSE(m_editor->isEditing());
    settleClassic(loads);
    // The entry is looked up by name after the reload, so the test does not rely on the position
    // it had before.
    const FakePhoneBookEntry bernd = store().classicEntries().at(boxNames().indexOf(QStringLiteral("Bernd Bäcker")));
    ASSERT_EQ(bernd.numbers.size(), 3);
    for (const FakePhoneNumber &number : bernd.numbers) {
        // The entry has a slot for each of the three kinds, but only the work number was edited,
        // so the others are passed over.
        if (number.type != QLatin1String("work"))
            continue;
        EXPECT_EQ(number.number, QStringLiteral("0403333333")) << "corrected on save";
        EXPECT_EQ(number.code, QStringLiteral("09"));
        EXPECT_EQ(number.vanity, QStringLiteral("BAECKER"));
    }
}

TEST_F(PhoneBookControllerTest, ANewClassicEntryIsWrittenAtTheEndThenTakesItsPlace)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    // The count is taken before the entry is added. Positions start at zero, so this number is
    // also the first free position at the end of the list.
    const int count = int(boxNames().size());
    addByKeyboard();
    type(QStringLiteral("Aaron Alpha"));
    press(Qt::Key_Tab);
    type(QStringLiteral("0160 1234567"));
    const int loads = m_didLoad;
    press(Qt::Key_Return);
    EXPECT_FALSE(m_editor->isEditing());
    settleClassic(loads);
    // Exactly one write is expected: typing into the two fields must not cause any of its own.
    ASSERT_EQ(store().changes().size(), 1);
    EXPECT_EQ(store().changes().first().position, count) << "a new entry at the end of the box's list";
    // The entry was written at position count, yet after the reload it stands at index 1. Where it
    // is written and where it ends up listed are two different things.
    EXPECT_EQ(boxNames().at(1), QStringLiteral("Aaron Alpha"));
    EXPECT_EQ(rowNames(), boxNames());
    EXPECT_EQ(rowNamed(QStringLiteral("Aaron Alpha")), 1);
}

TEST_F(PhoneBookControllerTest, SavingOneTR064PhoneBookUploadsItsDocumentWithTheEntry)
{
    tr064Box();
    // Filtering by an ID leaves a single phone book in view, which is why the phone book column is
    // hidden and the bubble offers no choice.
    m_editor->filterContentWithID(0);
    EXPECT_TRUE(m_editor->table()->isColumnHidden(PhoneBookTableModel::PhonebookColumn));
    EXPECT_EQ(rowNames(), store().contactNames(QStringLiteral("0")));
    addByKeyboard();
    EXPECT_EQ(bubble()->phonebookChoice(), nullptr) << "one phone book shown: no choice";
    type(QStringLiteral("Neu im Buch"));
    retype(QStringLiteral("mobile.phoneNumber"), QStringLiteral("01609876543"));
    press(Qt::Key_Return);
    EXPECT_FALSE(m_editor->isEditing());
    // The bubble closes at once while the upload is still running. This has to be checked before
    // settleUploads(), after which the editor is no longer expected to be busy.
    EXPECT_TRUE(m_editor->isBusy());
    settleUploads();
    EXPECT_EQ(imports(), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(store().contactNames(QStringLiteral("0")).contains(QStringLiteral("Neu im Buch")));
    // The document itself is searched as well as its names, so the number is known to have been
    // uploaded with the entry.
    EXPECT_TRUE(store().document(QStringLiteral("0"))->contains("01609876543"));
    EXPECT_FALSE(store().contactNames(QStringLiteral("1")).contains(QStringLiteral("Neu im Buch")));
    // The table may catch up only after the upload has settled, so the row is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames().contains(QStringLiteral("Neu im Buch")); }, WaitMs));
}

TEST_F(PhoneBookControllerTest, AllPhoneBooksOfBoxesNumberedZeroAndTwoKeepEachEntryInItsOwnBook)
{
    tr064Box(QStringLiteral("phonebook-tr064-ids"));
    // The gap in the IDs is the point of this box: code that used an ID as a list index would look
    // for index 2 in a list of two.
    ASSERT_EQ(fieldOf(*m_editor->availablePhonebooks(), QVXContactPhonebookID), (QStringList{"0", "2"}));
    EXPECT_EQ(m_editor->filter(), PhoneBookContent::AllPhonebooks);
    EXPECT_FALSE(m_editor->table()->isColumnHidden(PhoneBookTableModel::PhonebookColumn));
    EXPECT_EQ(rowNames().size(), 4);
    EXPECT_EQ(m_editor->model()->index(rowNamed(QStringLiteral("Zentrale")), PhoneBookTableModel::PhonebookColumn).data().toString(),
              QStringLiteral("Firma"));

    // A new entry goes into the phone book chosen, by id.
    addByKeyboard();
    QComboBox *choice = bubble()->phonebookChoice();
    ASSERT_NE(choice, nullptr);
    // The choice carries the phone book's ID as its data, and a new entry starts with book 0.
    EXPECT_EQ(choice->currentData().toInt(), 0);
    EXPECT_TRUE(bubble()->codesVisible());
    type(QStringLiteral("Lieferant"));
    retype(QStringLiteral("work.phoneNumber"), QStringLiteral("0405550000"));
    choice->setFocus();
    // One step down moves to the second item, whose data is 2 although its index is 1.
    QTest::keyClick(choice, Qt::Key_Down);
    EXPECT_EQ(choice->currentData().toInt(), 2);
    EXPECT_FALSE(bubble()->codesVisible()) << "speed dials and vanities belong to the first phone book";
    press(Qt::Key_Return);
    settleUploads();
    EXPECT_EQ(imports(), QStringList{QStringLiteral("2")});
    EXPECT_TRUE(store().contactNames(QStringLiteral("2")).contains(QStringLiteral("Lieferant")));
    EXPECT_FALSE(store().contactNames(QStringLiteral("0")).contains(QStringLiteral("Lieferant")));

    // Editing "Praxis" of book 2 changes that one, not book 0's of the same name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames().contains(QStringLiteral("Lieferant")); }, WaitMs));
    // Both books have a "Praxis", so the second argument is needed to pick the row that belongs to
    // book 2.
    editRow(rowNamed(QStringLiteral("Praxis"), 2));
    EXPECT_EQ(bubble()->phonebookChoice(), nullptr) << "an entry stays in its phone book";
    retype(QStringLiteral("work.phoneNumber"), QStringLiteral("0409999000"));
    press(Qt::Key_Return);
    settleUploads();
    // The list of imports grows through the whole test: the first "2" is from adding "Lieferant",
    // the second from this edit.
    EXPECT_EQ(imports(), (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
    EXPECT_TRUE(store().document(QStringLiteral("2"))->contains("0409999000"));
    EXPECT_TRUE(store().document(QStringLiteral("0"))->contains("0302222222"));
}

TEST_F(PhoneBookControllerTest, APhoneBookNotReadYetIsEmptyAndTakesNoChanges)
{
    tr064Box();
    m_editor->filterContentWithID(0);
    ASSERT_GT(m_editor->model()->rowCount(), 0);
    // A third phone book the box lists but does not give out.
    const int before = m_didLoad;
    m_model->setAvailablePhonebooks(QVariantList{record(0, QStringLiteral("Telefonbuch")), record(1, QStringLiteral("Geschäftlich")),
                                                 record(2, QStringLiteral("Verein"))});
    // The new list of phone books makes the editor load again, so the test waits for a count above
    // the earlier one before it filters by the new ID.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_didLoad > before; }, WaitMs));
    QCoreApplication::processEvents();
    m_editor->filterContentWithID(2);
    EXPECT_EQ(m_editor->model()->rowCount(), 0) << "not the previous phone book's entries";
    EXPECT_TRUE(m_editor->isReadOnly());
    // Three ways of adding are tried on the unread phone book: the Add action is disabled, the
    // shortcut for New opens no bubble, and importing people only beeps.
    EXPECT_FALSE(m_editor->action(PhoneBookController::Action::Add)->isEnabled());
    QTest::keySequence(m_editor->table(), QKeySequence::New);
    EXPECT_FALSE(m_editor->isEditing());
    m_editor->importPeople(AddressBook::shared()->people());
    EXPECT_GT(m_desktop->beeps, 0);

    m_editor->filterContentWithID(PhoneBookContent::IgnoredFilter);
    EXPECT_EQ(m_editor->filter(), 2) << "998 changes nothing";
    // Being read-only depends on the phone book shown, so going back to one that was read makes
    // the editor writable again.
    m_editor->filterContentWithID(0);
    EXPECT_FALSE(m_editor->isReadOnly());
    EXPECT_GT(m_editor->model()->rowCount(), 0);
    // Nothing may have been uploaded by the refused attempts, and the short wait gives a wrong
    // upload time to show itself.
    QTest::qWait(100);
    EXPECT_TRUE(imports().isEmpty());
}

TEST_F(PhoneBookControllerTest, DeletingInAClassicPhoneBookKeepsTheNextRowSelected)
{
    classicBox(QStringLiteral("phonebook-old"), QStringLiteral("alt-geheim"));
    ASSERT_EQ(rowNames().size(), 4);
    // A multi-selection deletes nothing.
    m_editor->table()->selectAll();
    // On the classic box Delete does nothing while several rows are selected. On a TR-064 box
    // several can be deleted together, as the next test does.
    QTest::keySequence(m_editor->table(), QKeySequence::Delete);
    EXPECT_EQ(rowNames().size(), 4);

    // The second row: the next one is selected.
    selectRow(1);
    // The name is read before deleting. When row 1 goes, the entry from row 2 moves up into its
    // place, so the selected index stays 1 while the entry behind it changes.
    const QString next = rowNames().at(2);
    QTest::keySequence(m_editor->table(), QKeySequence::Delete);
    ASSERT_EQ(rowNames().size(), 3);
    EXPECT_EQ(selectedRows(), QList<int>{1});
    EXPECT_EQ(rowNames().at(1), next);

    // The last row: the one above.
    selectRow(2);
    // Of three rows the last has index 2. Nothing moves up after it, so the selection steps back
    // to index 1.
    const QString above = rowNames().at(1);
    QTest::keySequence(m_editor->table(), QKeySequence::Delete);
    ASSERT_EQ(rowNames().size(), 2);
    EXPECT_EQ(selectedRows(), QList<int>{1});
    EXPECT_EQ(rowNames().at(1), above);

    selectRow(0);
    QTest::keySequence(m_editor->table(), QKeySequence::Delete);
    selectRow(0);
    QTest::keySequence(m_editor->table(), QKeySequence::Delete);
    EXPECT_EQ(rowNames().size(), 0);
    EXPECT_TRUE(selectedRows().isEmpty()) << "the only entry leaves none";
    // The rows leave the table at once, but the box works through the deletions afterwards. Both
    // the pending operations and the box's own list have to be empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_phoneBook->pendingOperations() == 0 && boxNames().isEmpty(); }, WaitMs));
}

TEST_F(PhoneBookControllerTest, DeletingFromTwoPhoneBooksUploadsEachOnceAndKeepsNamesakes)
{
    tr064Box(QStringLiteral("phonebook-tr064-ids"));
    // "Praxis" of book 2 and "Anna Alt" of book 0; book 0's "Praxis" stays.
    QItemSelection selection;
    // Only the first column of each row is put into the selection, and the Rows flag below extends
    // it to whole rows.
    for (const int row : {rowNamed(QStringLiteral("Praxis"), 2), rowNamed(QStringLiteral("Anna Alt"))})
        selection.select(m_editor->model()->index(row, 0), m_editor->model()->index(row, 0));
    m_editor->table()->setFocus();
    m_editor->table()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QTest::keySequence(m_editor->table(), QKeySequence::Delete);
    settleUploads();
    QStringList uploaded = imports();
    // The order in which the two uploads arrive is not fixed, so the IDs are sorted before they
    // are compared.
    uploaded.sort();
    EXPECT_EQ(uploaded, (QStringList{QStringLiteral("0"), QStringLiteral("2")})) << "once each";
    EXPECT_EQ(store().contactNames(QStringLiteral("0")), QStringList{QStringLiteral("Praxis")});
    EXPECT_EQ(store().contactNames(QStringLiteral("2")), QStringList{QStringLiteral("Zentrale")});

    // A reload gave the entries new identities and the table has not heard of it
    // yet: the box's contact is still the one deleted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames().size() == 2; }, WaitMs));
    QMap<QString, QVariantList> reloaded = m_model->tr064Phonebook();
    for (QVariantList &book : reloaded) {
        for (QVariant &entry : book) {
            // toMap() returns a copy, so the changed entry has to be assigned back through the
            // reference. The old identity is removed first so that withUID() gives a new one.
            QVariantMap fresh = entry.toMap();
            fresh.remove(QVXPhoneBookEntryUIDKey);
            entry = withUID(fresh);
        }
    }
    m_model->setTr064Phonebook(reloaded);
    // The table still holds the old identity here, so the deletion has to find the contact by
    // something other than that.
    selectRow(rowNamed(QStringLiteral("Zentrale")));
    QTest::keySequence(m_editor->table(), QKeySequence::Delete);
    settleUploads();
    EXPECT_TRUE(store().contactNames(QStringLiteral("2")).isEmpty());
    EXPECT_EQ(store().contactNames(QStringLiteral("0")), QStringList{QStringLiteral("Praxis")});
}

TEST_F(PhoneBookControllerTest, ARefusedChangeIsShownAndTheBoxsStateReadAgain)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    // The refusal is set before the edit, so the new name can exist only in the editor until the
    // box has been read again.
    store().setRefusingChanges(true);
    editRow(rowNamed(QStringLiteral("Bernd Bäcker")));
    retype(QVXPhoneBookNameKey, QStringLiteral("Bernd Becker"));
    const int loads = m_didLoad;
    press(Qt::Key_Return);
    // message() may still be null while the answer is on its way, so the pointer is tested before
    // its visibility.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_editor->message() && m_editor->message()->isVisible(); }, WaitMs));
    EXPECT_FALSE(messageText().isEmpty());
    EXPECT_EQ(m_editor->message()->informativeText(), Localized::string(QStringLiteral("PhoneBookReloadInfo")));
    // The refused write is followed by a reload, and that is what brings the old name back into
    // the table.
    settleClassic(loads);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNames().contains(QStringLiteral("Bernd Bäcker")); }, WaitMs))
        << "the box's name is back";
    EXPECT_FALSE(rowNames().contains(QStringLiteral("Bernd Becker")));
}

TEST_F(PhoneBookControllerTest, ARefusedUploadIsShown)
{
    tr064Box();
    store().setRefusingImports(true);
    editRow(rowNamed(QStringLiteral("Zahnarzt")));
    retype(QVXPhoneBookNameKey, QStringLiteral("Zahnaerztin"));
    press(Qt::Key_Return);
    // A refused upload has to settle as well, so the editor must not stay busy after a failure.
    settleUploads();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_editor->message() && m_editor->message()->isVisible(); }, WaitMs));
    EXPECT_EQ(m_editor->message()->windowTitle(), Localized::string(QStringLiteral("PhoneBookSaveFailedTitle")));
    EXPECT_FALSE(store().contactNames(QStringLiteral("0")).contains(QStringLiteral("Zahnaerztin")));
}

TEST_F(PhoneBookControllerTest, ClosedWhileUploadingItFinishesTheUploadAndIgnoresWhatArrivesMeanwhile)
{
    tr064Box();
    editRow(rowNamed(QStringLiteral("Zahnarzt")));
    retype(QVXPhoneBookNameKey, QStringLiteral("Zahnaerztin"));
    press(Qt::Key_Return);
    // Without an upload under way the deletion below would have nothing to wait for, and the test
    // would prove nothing.
    ASSERT_TRUE(m_editor->isBusy());
    // A change of the box on its way to the editor as it closes; the upload
    // still needs the main thread, so closing waits with the change queued.
    NotificationCenter::defaultCenter().post(QVXFritzBoxPhoneBookDidChangeNotification, m_model.get());
    // Deleting the window destroys the editor with it and returns only when the upload is done.
    // Both pointers are cleared afterwards because their objects no longer exist.
    delete m_window;
    m_window = nullptr;
    m_editor = nullptr;
    // The box is read straight after the deletion, with no further waiting, which shows that
    // closing itself waited for the upload.
    EXPECT_TRUE(store().contactNames(QStringLiteral("0")).contains(QStringLiteral("Zahnaerztin")));
}

TEST_F(PhoneBookControllerTest, WorkedByKeyboardAlone)
{
    classicBox(QStringLiteral("phonebook-new"), QStringLiteral("geheim"));
    addByKeyboard();
    type(QStringLiteral("Tina Taste"));
    // Name, the numbers, the speed dials, the vanities, important; around again.
    const QList<QWidget *> chain = bubble()->tabChain();
    QStringList visited;
    for (int i = 0; i < chain.size(); ++i) {
        press(Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->accessibleName());
    }
    EXPECT_EQ(QApplication::focusWidget(), bubble()->nameField()) << "Tab stays in the bubble";
    EXPECT_EQ(visited.mid(0, 4), (QStringList{QStringLiteral("work Number"), QStringLiteral("mobile Number"),
                                              QStringLiteral("home Number"), QStringLiteral("work Speed dial")}));
    // One Tab leads from the name to the work number. Three more pass the mobile and home numbers
    // and reach the work speed dial, where "42" is typed.
    press(Qt::Key_Tab);
    type(QStringLiteral("030 9876543"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    type(QStringLiteral("42"));
    // Six Tabs lead from the work speed dial to the important box: two remaining speed dials,
    // three vanities, then the box itself.
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bubble()->importantBox());
    press(Qt::Key_Space);
    int loads = m_didLoad;
    press(Qt::Key_Return);
    EXPECT_FALSE(m_editor->isEditing());
    settleClassic(loads);
    // The entry is searched in the box's list because its index there is needed to read the
    // important flag, and it must not be -1 when passed to at().
    const int tina = boxNames().indexOf(QStringLiteral("Tina Taste"));
    ASSERT_GE(tina, 0);
    EXPECT_TRUE(store().classicEntries().at(tina).important);
    EXPECT_EQ(boxNames().first(), QStringLiteral("Tina Taste")) << "important entries first";

    // Return edits the selected row, Escape saves, Delete deletes.
    EXPECT_TRUE(m_editor->table()->hasFocus());
    selectRow(rowNamed(QStringLiteral("Tina Taste")));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitForBubble());
    // A single letter is enough to turn "Tina Taste" into "Tina Taster", provided the cursor
    // stands at the end of the name with nothing selected. A selected name would be replaced by
    // the "r".
    type(QStringLiteral("r"));
    // The count is taken again, as the one from the first save has already been passed and would
    // no longer mark a new load.
    loads = m_didLoad;
    press(Qt::Key_Escape);
    settleClassic(loads);
    EXPECT_TRUE(boxNames().contains(QStringLiteral("Tina Taster")));
    EXPECT_TRUE(m_editor->table()->hasFocus());
    selectRow(rowNamed(QStringLiteral("Tina Taster")));
    press(Qt::Key_Delete);
    // The table drops the row at once, while the box follows later and is therefore waited for.
    EXPECT_FALSE(rowNames().contains(QStringLiteral("Tina Taster")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxNames().contains(QStringLiteral("Tina Taster")); }, WaitMs));
}

} // namespace
