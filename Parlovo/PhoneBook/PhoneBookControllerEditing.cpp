// Adding, editing, saving and deleting entries; the keys and focus of the edit bubble.
#include "Parlovo/PhoneBook/PhoneBookController.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Parlovo/PhoneBook/PhoneBookBubbleOverlay.h"
#include "Parlovo/PhoneBook/PhoneBookEditBubble.h"
#include "Parlovo/PhoneBook/PhoneBookEditorSupport.h"
#include "Parlovo/PhoneBook/PhoneBookPersonMatching.h"
#include "Parlovo/PhoneBook/PhoneBookTableModel.h"
#include "Parlovo/PhoneBook/PhoneBookUploads.h"
#include "Parlovo/PhoneBook/PhoneBookValueTransformers.h"
#include "Parlovo/PhoneBook/QVXFloatingTextField.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QTableView>

using namespace QVXFritzBoxPhoneBookEntry;
using namespace PhoneBookEditorSupport;

// --- Adding, editing, saving

std::optional<int> PhoneBookController::defaultNewBook() const
{
    // Gives the book a new entry goes into, in terms of its id value. A classic phone book has no
    // such id, so an empty result is normal there; for the other kinds it means there is no book
    // to write to.
    if (m_content.kind == PhoneBookContent::Kind::Classic)
        return std::nullopt;
    if (m_content.kind == PhoneBookContent::Kind::OneBook)
        return m_content.bookIdValue;
    // With all books shown, the book with id value 0 wins wherever it stands in the list; failing
    // that, the first record is taken. Ids 2, 0, 1 give 0; ids 2, 1 give 2; an empty list gives
    // nothing.
    const QVariantList records = PhoneBookRecords::named(m_box->availablePhonebooks().value_or(QVariantList()));
    if (PhoneBookRecords::withIdValue(records, 0))
        return 0;
    if (records.isEmpty())
        return std::nullopt;
    return PhoneBookRecords::idValue(records.first().toMap());
}

// Creates an entry that so far exists only in the session and as a pending row; the box's data
// stays untouched until save() writes it.
void PhoneBookController::addEntry()
{
    // One session at a time: an open entry must end first. If it fails the check, save() returns
    // false, its bubble stays open and no new entry is begun.
    if (m_session && !save())
        return;
    if (!canChange())
        return;
    // The number of entries is limited in the old format only, and is checked before anything is
    // created, so a full book leaves no session or pending row behind.
    if (!usesNewFormat() && m_content.rows.size() >= OneNumberFormatCapacity) {
        showMessage(text("PhonebookFullTitle"), text("PhonebookFullMsg"));
        return;
    }
    const std::optional<int> book = defaultNewBook();
    if (m_content.kind != PhoneBookContent::Kind::Classic && !book)
        return;
    const QVariantMap entry = m_phoneBook->newEntry();
    m_session = PhoneBookEditSession::forNew(entry, book);
    QString bookName;
    if (book) {
        if (const auto record = PhoneBookRecords::withIdValue(m_box->availablePhonebooks().value_or(QVariantList()), *book))
            bookName = PhoneBookRecords::name(*record);
    }
    // The pending row has to be set before rebuild(), since the row must be in the table before it
    // can be selected and before the bubble opens for it.
    m_pendingRow = PhoneBookRow{entry, book, bookName};
    rebuild();
    selectUIDs({uid(entry)});
    // The bubble offers a choice of book only when all books are shown; otherwise the view already
    // settles where the entry goes.
    openBubble(m_content.kind == PhoneBookContent::Kind::AllBooks);
}

void PhoneBookController::editEntry()
{
    const QList<int> rows = selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first();
    if (m_session) {
        // Editing the row that is already open just returns the focus to its bubble, so the values
        // typed so far stay in the session.
        if (row == sessionRow() && editBubble()) {
            if (editBubble()->isVisible())
                editBubble()->nameField()->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!save())
            return;
    }
    if (row < 0 || !canChange())
        return;
    const PhoneBookRow &shown = m_model->rowAt(row);
    m_session = PhoneBookEditSession::forExisting(shown.entry, shown.bookIdValue);
    m_table->scrollTo(m_model->index(row, 0));
    openBubble(false);
}

// Opens the bubble for the current session, so m_session must be set beforehand: it is
// dereferenced here without a check.
void PhoneBookController::openBubble(bool chooseBook)
{
    PhoneBookEditBubble::Options options;
    options.newFormat = usesNewFormat();
    if (chooseBook)
        options.phonebooks = PhoneBookRecords::named(m_box->availablePhonebooks().value_or(QVariantList()));
    auto *bubble = new PhoneBookEditBubble(options, window());
    bubble->load(*m_session);
    // The codes show for a classic book or for the book with id value 0. An empty book id compares
    // unequal to 0, which is why the classic case needs its own test.
    bubble->setCodesVisible(m_content.kind == PhoneBookContent::Kind::Classic || m_session->bookIdValue() == 0);
    bubble->nameField()->setCompletionProvider([](const QString &typed) {
        return PhoneBookPersonMatching::completions(typed, AddressBook::shared()->snapshot());
    });
    connect(bubble, &PhoneBookEditBubble::valueEdited, this, &PhoneBookController::valueEdited);
    connect(bubble, &PhoneBookEditBubble::fieldFinished, this, &PhoneBookController::checkWhileEditing);
    connect(bubble, &PhoneBookEditBubble::lookupNumberChosen, this, &PhoneBookController::lookupNumberChosen);
    connect(bubble, &PhoneBookEditBubble::phonebookChosen, this, [this](int idValue) {
        if (!m_session || !editBubble())
            return;
        // The session holds the target book and write() reads it from there, so a choice made here
        // takes effect at the save. The codes follow the new book, which can change the bubble's
        // size, hence the repositioning.
        m_session->setBookIdValue(idValue);
        editBubble()->setCodesVisible(idValue == 0);
        m_overlay->reposition();
    });
    connect(bubble, &PhoneBookEditBubble::saveRequested, this, [this] { save(); });
    connect(bubble, &PhoneBookEditBubble::cancelRequested, this, &PhoneBookController::cancelEditing);
    // Keys of the bubble, and clicks elsewhere, while it is open.
    qApp->installEventFilter(this);
    // Matching comes before the bubble is handed to the overlay, so the results are passed to this
    // bubble directly on the next line.
    matchPersons();
    bubble->setLookups(m_session->lookupPersons(), m_session->lookupNumbers());
    m_overlay->open(bubble);
    updateState();
}

// Ends the session whatever its outcome and writes nothing; save() has to write before it calls
// this.
void PhoneBookController::closeBubble()
{
    qApp->removeEventFilter(this);
    const bool hadPendingRow = m_pendingRow.has_value();
    // The session goes before the overlay closes. Closing can move the focus, and focusChanged()
    // would save an entry that is being cancelled if it still found a session.
    m_session.reset();
    m_pendingRow.reset();
    m_overlay->close();
    // Without its pending row an unsaved new entry must vanish from the table; for an existing
    // entry the rows have not changed.
    if (hadPendingRow)
        rebuild();
    updateState();
}

void PhoneBookController::cancelEditing()
{
    if (m_session)
        closeBubble();
}

void PhoneBookController::valueEdited(const QString &keyPath, const QVariant &value)
{
    if (!m_session || !m_session->setValue(keyPath, value))
        return;
    // A changed name or phone number runs the person matching again. Number key paths have the
    // form slot, dot, key, so the test on the ending covers every slot.
    if (keyPath == QVXPhoneBookNameKey || keyPath.endsWith(u'.' + QVXPhoneBookPhoneNumberKey))
        matchPersons();
}

void PhoneBookController::lookupNumberChosen(const QString &slotName, const QString &number)
{
    if (!m_session || !editBubble())
        return;
    const QString keyPath = slotName + u'.' + QVXPhoneBookPhoneNumberKey;
    const QString national = stringWithNationalPhoneNumber(number, *m_box->telephoneNumbering());
    if (QLineEdit *field = editBubble()->lineEdit(keyPath))
        field->setText(national);
    // The session is told directly, because QLineEdit does not emit textEdited for setText(), and
    // so that the number is stored even if no line edit was found.
    valueEdited(keyPath, national);
}

void PhoneBookController::matchPersons()
{
    if (!m_session)
        return;
    m_session->setLookupPersons(PhoneBookPersonMatching::matchingPersons(m_session->copy(), AddressBook::shared()->snapshot()));
    if (editBubble())
        editBubble()->setLookups(m_session->lookupPersons(), m_session->lookupNumbers());
}

void PhoneBookController::checkWhileEditing()
{
    // Closing the bubble or moving the focus during a save can finish a field; the check must not
    // run in the middle of that.
    if (!m_session || m_saving)
        return;
    // A copy of the copy: the corrections the check makes wait for the save.
    QVariantMap probe = m_session->copy();
    const VoidResult valid = m_phoneBook->validateEntry(probe);
    if (valid.ok()) {
        m_overlay->removeError();
        return;
    }
    const int code = valid.error().code();
    // A new entry is incomplete until the user has reached both name and number, so these two
    // errors stay unshown while typing. For an existing entry they are shown.
    if (m_session->isJustCreated() && (code == QVXFritzPhoneBookNameIsEmpty || code == QVXFritzPhoneBookNoPhoneNumber))
        return;
    m_overlay->showError(valid.error());
}

// Ends editing in one of four ways: unchanged entries just close, incomplete new ones are dropped,
// invalid ones stay open with the error shown, valid ones are written. Callers use the result to
// decide whether they may go on to another entry.
bool PhoneBookController::save()
{
    if (!m_session)
        return true;
    // Saving moves the focus and closes widgets, which can lead back here through focusChanged()
    // or the event filter. The nested call does nothing, and the guard below clears the flag on
    // each way out.
    if (m_saving)
        return false;
    m_saving = true;
    const auto done = qScopeGuard([this] { m_saving = false; });
    if (m_session->isUnchanged()) {
        closeBubble();
        return true;
    }
    // The check may correct the entry it is given, so this corrected copy is what gets written,
    // not the session's own.
    QVariantMap validated = m_session->copy();
    const VoidResult valid = m_phoneBook->validateEntry(validated);
    if (!valid.ok()) {
        const int code = valid.error().code();
        // One missing part is enough: a new entry with a name but no number is dropped as well. An
        // existing entry with the same error stays open.
        if (m_session->isJustCreated() && (code == QVXFritzPhoneBookNameIsEmpty || code == QVXFritzPhoneBookNoPhoneNumber)) {
            // An abandoned new entry goes without a word.
            closeBubble();
            return true;
        }
        m_overlay->showError(valid.error());
        // The entry stays in editing: its row selected, the faulty field in front.
        selectUIDs({m_session->uid()});
        if (PhoneBookEditBubble *bubble = editBubble(); bubble && bubble->isVisible()) {
            // The error carries the key path of the value it is about; if no field belongs to that
            // path, the name field gets the focus.
            QWidget *field = bubble->fieldForError(valid.error().userInfoValue(QVXPBValidationKeyPathKey).toString());
            (field ? field : bubble->nameField())->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    // The identity is kept aside because closeBubble() destroys the session, while the row can be
    // selected only after the rebuild. write() also needs the session for its book, so it must run
    // before the bubble closes.
    const quint64 saved = m_session->uid();
    write(validated);
    closeBubble();
    rebuild();
    selectUIDs({saved});
    return true;
}

void PhoneBookController::write(const QVariantMap &validated)
{
    if (m_content.kind == PhoneBookContent::Kind::Classic) {
        const VoidResult written = m_phoneBook->changePhoneBookEntry(validated);
        if (!written.ok())
            showMessage(text("PhoneBookSaveFailedTitle"), written.error().localizedDescription());
        return;
    }
    const std::optional<int> book = m_session->bookIdValue();
    if (!book)
        return;
    // The book is read at the time of writing, not when editing began, so changes that arrived
    // meanwhile are kept. An entry no longer found in it is appended.
    QVariantList entries = entriesOfBook(*book);
    const int index = indexOfEntry(entries, validated);
    if (index >= 0)
        entries.replace(index, validated);
    else
        entries.append(validated);
    // The box model gets the new list first, so the rebuild after the save shows the change
    // without waiting for the upload.
    putBook(*book, entries);
    m_uploads->upload(*book, entries);
}

int PhoneBookController::indexOfEntry(const QVariantList &entries, const QVariantMap &entry)
{
    const int index = indexOfUID(entries, uid(entry));
    if (index >= 0)
        return index;
    // Read again meanwhile, with new identities: the same contact of the box.
    const QString uniqueId = entry.value(QVXPhonebookUniqueIdKey).toString();
    // An empty contact id matches nothing; otherwise two entries that both lack one would be taken
    // for the same contact. With duplicate ids the first wins.
    for (int i = 0; !uniqueId.isEmpty() && i < entries.size(); ++i) {
        if (entries.at(i).toMap().value(QVXPhonebookUniqueIdKey).toString() == uniqueId)
            return i;
    }
    return -1;
}

// Goes from id value to record to the key under which the box model keeps the entries. An unknown
// book gives an empty list. The list is a copy: changes to it reach the model only through
// putBook().
QVariantList PhoneBookController::entriesOfBook(int bookIdValue) const
{
    const std::optional<QVariantMap> record =
        PhoneBookRecords::withIdValue(m_box->availablePhonebooks().value_or(QVariantList()), bookIdValue);
    return record ? m_box->tr064Phonebook().value(PhoneBookRecords::phonebookId(*record)) : QVariantList();
}

void PhoneBookController::putBook(int bookIdValue, const QVariantList &entries)
{
    const std::optional<QVariantMap> record =
        PhoneBookRecords::withIdValue(m_box->availablePhonebooks().value_or(QVariantList()), bookIdValue);
    if (!record)
        return;
    // The model takes the books as a whole map, so the others are copied along and just this
    // book's list is replaced.
    QMap<QString, QVariantList> books = m_box->tr064Phonebook();
    books.insert(PhoneBookRecords::phonebookId(*record), entries);
    m_box->setTr064Phonebook(books);
}

// --- Deleting

void PhoneBookController::deleteEntries()
{
    if (m_session) {
        save();
        return;
    }
    // Delete is valid only with a selection, which the calls to first() and last() below rely on.
    if (!validate(QVXListAction::Delete))
        return;
    const QList<int> rows = selectedRows();
    const int count = m_model->rowCount();
    // The following entry stays selected, or the previous one after the last.
    const int first = rows.first();
    const int last = rows.last();
    // Of five rows, deleting 1 and 2 selects 3; deleting 3 and 4 selects 2; deleting the sole row
    // of a table gives -1 and so no selection. The identity is noted now because row numbers shift
    // with the deletion; 0 stands for none.
    const int next = last >= count - 1 ? first - 1 : last + 1;
    const quint64 nextUID = next >= 0 && next < count ? uid(m_model->rowAt(next).entry) : 0;

    if (m_content.kind == PhoneBookContent::Kind::Classic) {
        const VoidResult deleted = m_phoneBook->deletePhoneBookEntry(m_model->rowAt(first).entry);
        if (!deleted.ok())
            showMessage(text("PhoneBookChangeFailedTitle"), deleted.error().localizedDescription());
    } else {
        // Each phone book that loses entries is uploaded once.
        QMap<int, QList<QVariantMap>> byBook;
        for (const int row : rows) {
            const PhoneBookRow &shown = m_model->rowAt(row);
            if (shown.bookIdValue)
                byBook[*shown.bookIdValue].append(shown.entry);
        }
        for (auto book = byBook.cbegin(); book != byBook.cend(); ++book) {
            QVariantList entries = entriesOfBook(book.key());
            for (const QVariantMap &gone : book.value()) {
                // The position is looked up anew for each entry, since every removal shifts those
                // behind it. An entry already gone from the book is skipped.
                if (const int index = indexOfEntry(entries, gone); index >= 0)
                    entries.removeAt(index);
            }
            putBook(book.key(), entries);
            m_uploads->upload(book.key(), entries);
        }
    }
    rebuild();
    selectUIDs(nextUID ? QList<quint64>{nextUID} : QList<quint64>{});
    updateState();
}

// --- Keys, focus and drops

bool PhoneBookController::belongsToBubble(const QWidget *widget) const
{
    const PhoneBookEditBubble *bubble = editBubble();
    if (!bubble || !widget)
        return false;
    if (widget == bubble || bubble->isAncestorOf(widget))
        return true;
    // The completion list, menus and pop-ups are windows of their own.
    const Qt::WindowType type = widget->window()->windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

// The focus going to another window, or to none when the application loses it, does not end
// editing.
void PhoneBookController::focusChanged(QWidget *, QWidget *now)
{
    // Leaving the bubble for somewhere else in the window saves the entry.
    if (m_session && !m_saving && editBubble() && editBubble()->isVisible() && now && now->window() == window()
        && !belongsToBubble(now))
        save();
}

// Returns true when the key is used up here and must not reach the field.
bool PhoneBookController::handleBubbleKey(QWidget *field, QKeyEvent *event)
{
    PhoneBookEditBubble *bubble = editBubble();
    if (!bubble)
        return false;
    QAbstractItemView *completions = bubble->nameField()->nameCompleter()->popup();
    if (field == completions) {
        // Escape in the completion list closes the list only.
        if (event->key() == Qt::Key_Escape && completions->isVisible()) {
            completions->hide();
            return true;
        }
        return false;
    }
    if (isKey(event, {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})) {
        save();
        return true;
    }
    // Tab and Backtab wrap around at the ends, which keeps the focus inside the bubble. The chain
    // cannot be empty here, as eventFilter() passes on only its members and the completion list,
    // handled above.
    const QList<QWidget *> chain = bubble->tabChain();
    if (event->key() == Qt::Key_Tab && field == chain.last()) {
        chain.first()->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (event->key() == Qt::Key_Backtab && field == chain.first()) {
        chain.last()->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    // Alt+Down opens the number menu of the slot the field belongs to; the slot is the part of the
    // key path before the first dot. In other fields the key goes on as usual.
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        for (const QString &path : bubble->keyPaths()) {
            if (bubble->fieldForKeyPath(path) == field && path.endsWith(u'.' + QVXPhoneBookPhoneNumberKey))
                return bubble->openNumberMenu(path.section(u'.', 0, 0));
        }
    }
    return false;
}

bool PhoneBookController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // The completion list is a window of its own and not in the tab chain, so it is tested
        // separately.
        if (widget && m_session && editBubble()
            && (editBubble()->tabChain().contains(widget) || widget == editBubble()->nameField()->nameCompleter()->popup()))
            return handleBubbleKey(widget, key);
        if (watched == m_table) {
            // Enter on the keypad carries the keypad modifier, which is masked out so that it
            // counts as a plain Enter; with Ctrl or Shift the key is left alone.
            if (isKey(key, {Qt::Key_Return, Qt::Key_Enter}) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                editEntry();
                return true;
            }
            if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
                openContextMenu(std::nullopt);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    // The filter on the application also sees objects that are not widgets, such as windows, so
    // the type is tested before the cast. The click itself is passed on and still reaches its
    // target.
    if (event->type() == QEvent::MouseButtonPress && m_session && watched->isWidgetType()) {
        // A click elsewhere in the window leaves the bubble.
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() == window() && !belongsToBubble(widget) && editBubble() && editBubble()->isVisible())
            save();
        return QWidget::eventFilter(watched, event);
    }
    // If the whole window is hidden, it is no longer visible and editing simply stays open.
    if (watched == m_table && event->type() == QEvent::Hide && m_session && window()->isVisible()) {
        // Another view takes the editor's place in the window: leaving the bubble saves.
        save();
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_table || watched == m_table->viewport()) {
        switch (event->type()) {
        case QEvent::ContextMenu: {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            // A menu opened by key has no useful position and goes to the current row. A mouse
            // position is relative to the watched widget, table or viewport, and is converted to
            // viewport coordinates.
            if (menu->reason() == QContextMenuEvent::Keyboard)
                openContextMenu(std::nullopt);
            else
                openContextMenu(m_table->viewport()->mapFrom(static_cast<QWidget *>(watched), menu->pos()));
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
            // Returning true in either case keeps the table's own drag handling from deciding.
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (m_active && canChange() && acceptsDrop(drag->mimeData())
                && m_table->viewport()->rect().contains(drag->position().toPoint())) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!m_active || !acceptsDrop(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            const QList<AddressBookPerson> people = droppedPeople(drop->mimeData());
            // Data of an accepted kind may still yield no person; the beep tells the user that
            // nothing was imported.
            if (people.isEmpty())
                beep();
            else
                importPeople(people);
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
