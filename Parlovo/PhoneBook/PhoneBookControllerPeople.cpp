// The context menu with its calls, and people from the address book made into entries.
#include "Parlovo/PhoneBook/PhoneBookController.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/PhoneBook/PhoneBookEditorSupport.h"
#include "Parlovo/PhoneBook/PhoneBookImport.h"
#include "Parlovo/PhoneBook/PhoneBookTableModel.h"
#include "Parlovo/PhoneBook/PhoneBookUploads.h"
#include "Parlovo/UI/PeoplePicker/QVXPeopleDrag.h"
#include "Platform/Log.h"

#include <QAction>
#include <QMenu>
#include <QTableView>

using namespace QVXFritzBoxPhoneBookEntry;
using namespace PhoneBookEditorSupport;

// --- Context menu

void PhoneBookController::openContextMenu(std::optional<QPoint> position)
{
    // An open edit is saved before the row under the pointer is looked up, so the lookup reads the
    // table as saving left it.
    if (m_session)
        save();
    std::optional<quint64> target;
    if (position) {
        const QModelIndex index = m_table->indexAt(*position);
        if (index.isValid()) {
            // The target is kept as a uid rather than a row number, because the menu is filled
            // later and the row is worked out again there.
            target = uid(m_model->rowAt(index.row()).entry);
            if (!selectedRows().contains(index.row()))
                selectUIDs({*target});
        }
        // A click outside the rows is about no entry, whatever is selected.
        m_menuTarget = target;
    } else {
        // Opened without a position, the menu takes its place from the selection. m_menuTarget
        // stays untouched here, and contextMenuWillOpen() works out the same target for itself.
        target = selectedMenuTarget();
    }

    QPoint where;
    if (position) {
        where = m_table->viewport()->mapToGlobal(*position);
    } else {
        const int row = target ? m_model->rowOfUID(*target) : -1;
        // With no row to stand beside, the rectangle stays invalid and the menu opens at the point
        // (8, 8) of the viewport.
        const QRect rect = row >= 0 ? m_table->visualRect(m_model->index(row, 0)) : QRect();
        where = m_table->viewport()->mapToGlobal(rect.isValid() ? rect.center() : QPoint(8, 8));
    }
    m_contextMenu->popup(where);
}

// The current row wins if it is part of the selection, otherwise the first row selectedRows()
// gives. With rows 2, 5 and 7 selected, a current row 5 gives the entry of row 5, while a current
// row 9 gives that of row 2 if the list starts with it. An empty selection gives no target.
std::optional<quint64> PhoneBookController::selectedMenuTarget() const
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const QModelIndex current = m_table->currentIndex();
    return uid(m_model->rowAt(current.isValid() && rows.contains(current.row()) ? current.row() : rows.first()).entry);
}

void PhoneBookController::contextMenuWillOpen()
{
    // Opening the menu, from the table or lent to another button, leaves the bubble.
    if (m_session)
        save();
    const std::optional<quint64> targetUID = m_menuTarget ? *m_menuTarget : selectedMenuTarget();
    // The target of a click counts for one opening. Left in place, it would also decide a later
    // opening that comes without a click in the table.
    m_menuTarget.reset();
    const int row = targetUID ? m_model->rowOfUID(*targetUID) : -1;

    // Made anew at every opening, so items of an earlier one never stay.
    m_contextMenu->clear();
    // Without a row there is nothing to call, edit or delete, and the menu offers adding alone.
    if (row >= 0) {
        const QVariantMap &entry = m_model->rowAt(row).entry;
        for (const QString &slotName : allSlots()) {
            const QString number = slotText(entry, slotName, QVXPhoneBookPhoneNumberKey);
            if (number.isEmpty())
                continue;
            const QString title = slotName == QVXPhoneBookLabelSingleNumber
                                      ? text("Call")
                                      : Localized::format(QStringLiteral("Call %@:%@"), {Localized::string(slotName), number});
            QAction *call = m_contextMenu->addAction(title);
            call->setData(number);
            // The number is captured by value, so the item does not depend on the model's row
            // after the menu is built. The call manager is looked at when the item is chosen, not
            // when it is made.
            connect(call, &QAction::triggered, this, [this, number] {
                if (m_callManager)
                    m_callManager->call(number);
                else
                    beep();
            });
        }
        if (!m_contextMenu->isEmpty())
            m_contextMenu->addSeparator();
        // Adding an existing action does not hand it to the menu, so clear() leaves these shared
        // actions alive as long as the menu is not their parent.
        m_contextMenu->addAction(m_editAction);
        m_contextMenu->addAction(m_deleteAction);
    }
    m_contextMenu->addAction(m_addAction);
}

// --- People picker and import

void PhoneBookController::orderFrontPeoplePicker()
{
    QVXPeoplePickerPanel *picker = QVXPeoplePickerPanel::sharedPeoplePickerPanel();
    // The panel is shared, so its settings are put in place at each opening before it is shown.
    setupPicker(*picker);
    window()->raise();
    picker->openForClient(window(), this);
}

void PhoneBookController::setupPicker(QVXPeoplePickerPanel &picker)
{
    picker.addProperty(QVXPeoplePickerPhoneProperty);
    picker.setAllowsMultipleSelection(true);
    picker.setValueSelectionBehavior(QVXPeoplePickerPanel::ValueSelection::None);
    picker.setMessage(text("PhoneBookPickerMessage"));
    picker.setAccessoryView(m_pickerAccessory);
}

void PhoneBookController::peopleChosen(QVXPeoplePickerPanel &picker)
{
    importPeople(picker.selectedRecords());
}

// Makes an entry from each person and stores it in one of two ways: a classic phone book is
// written entry by entry, any other is collected in a list and sent once at the end. The checks
// before the loop refuse the whole import; a failure inside it skips that one person.
void PhoneBookController::importPeople(const QList<AddressBookPerson> &people)
{
    if (people.isEmpty())
        return;
    // If the open edit cannot be saved, nothing is imported and the edit is not lost to the
    // rebuild below.
    if (m_session && !save())
        return;
    if (!canChange()) {
        beep();
        return;
    }
    // Everyone is counted beforehand, so an import is not cut off halfway by this limit. With two
    // places left, two people pass and three are refused together, even if one of them would have
    // been skipped later.
    if (!usesNewFormat() && m_content.rows.size() + people.size() > OneNumberFormatCapacity) {
        showMessage(text("PhonebookFullTitle"), text("PhonebookFullMsg"));
        return;
    }
    const bool classic = m_content.kind == PhoneBookContent::Kind::Classic;
    // While all are shown, people go to the box's first phone book.
    const int book = m_content.kind == PhoneBookContent::Kind::OneBook ? m_content.bookIdValue.value_or(0) : 0;
    if (!classic && !PhoneBookRecords::withIdValue(m_box->availablePhonebooks().value_or(QVariantList()), book)) {
        beep();
        return;
    }
    QVariantList entries = classic ? m_box->phoneBook() : entriesOfBook(book);
    bool added = false;
    QList<quint64> made;
    for (const AddressBookPerson &person : people) {
        // The list grows with each accepted person, so the next entry is made with the earlier
        // ones in view: after 40 entries and two accepted people, the third sees 42.
        std::optional<QVariantMap> entry = PhoneBookImport::entryFromPerson(person, entries, *m_phoneBook);
        if (!entry) {
            beep();
            continue;
        }
        const VoidResult valid = m_phoneBook->validateEntry(*entry);
        if (!valid.ok()) {
            Log::error(logTag, QStringLiteral("new phone book entry could not be validated: %1").arg(valid.error().toString()));
            continue;
        }
        if (classic) {
            // Written at once, and appended below only on success, so the list holds no entry the
            // phone book refused.
            const VoidResult written = m_phoneBook->changePhoneBookEntry(*entry);
            if (!written.ok()) {
                showMessage(text("PhoneBookSaveFailedTitle"), written.error().localizedDescription());
                continue;
            }
        }
        entries.append(*entry);
        made.append(uid(*entry));
        added = true;
    }
    if (added && !classic) {
        // One upload for everybody imported.
        putBook(book, entries);
        m_uploads->upload(book, entries);
    }
    // The rows must be rebuilt before selecting, since the new uids have no rows until then. If
    // nobody was imported, no new selection is made.
    rebuild();
    if (!made.isEmpty())
        selectUIDs(made);
}

bool PhoneBookController::acceptsDrop(const QMimeData *data) const
{
    return data && (!QVXPeopleDrag::uniqueIds(data).isEmpty() || QVXPeopleDrag::offersVCards(data));
}

// Unique ids take precedence, and vCards are read only when there are none. The data must not be
// null, which acceptsDrop() checks. Ids the address book does not know are left out, so the list
// can be empty, which importPeople() ignores.
QList<AddressBookPerson> PhoneBookController::droppedPeople(const QMimeData *data) const
{
    const QStringList ids = QVXPeopleDrag::uniqueIds(data);
    if (ids.isEmpty())
        return QVXPeopleDrag::vCardPeople(data);
    QList<AddressBookPerson> people;
    for (const QString &id : ids) {
        if (const std::optional<AddressBookPerson> person = AddressBook::shared()->personWithUniqueId(id))
            people.append(*person);
    }
    return people;
}
