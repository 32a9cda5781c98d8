/*
 * Shows a searchable tree of address-book people and their phone numbers, and hands the choice to
 * a client. reloadPeople fills the tree from a snapshot of the address book, and runs again when
 * the search text, the address book or the shown properties change. The rows store only indices
 * into that snapshot, so m_book and the rows must be replaced together. openForClient sets the
 * client; choose calls it back, and it can then read the selection through the selected...
 * methods. Closing goes through done, which gives up the shared instance and returns the accessory
 * view.
 */
#include "Parlovo/UI/PeoplePicker/QVXPeoplePickerPanel.h"

#include "Library/TalvorenTools/AddressBook/ABAddressBookQVX.h"
#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"
#include "Parlovo/UI/PeoplePicker/QVXPeopleDrag.h"
#include "Platform/AddressBook/AddressBookLabels.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Localized.h"

#include <QCollator>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QPointer<QVXPeoplePickerPanel> shared;

// Data roles of the list's items.
constexpr int PersonRole = Qt::UserRole + 1;     // top-level rows: index into the snapshot's people
constexpr int IdentifierRole = Qt::UserRole + 2; // number rows: the number's identifier

// Expanded at once only while the list stays short.
constexpr qsizetype ExpandedPeople = 200;

QString text(const char *key)
{
    return Localized::string(QString::fromLatin1(key));
}

// The list's rows; dragged, they carry their people's unique ids.
class PeopleModel final : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;

    // Must be the snapshot that the PersonRole indices of the rows were taken from; mimeData looks
    // people up in it.
    std::shared_ptr<const AddressBookSnapshot> book;

    QStringList mimeTypes() const override { return {QVXPeopleMimeType}; }

    QMimeData *mimeData(const QModelIndexList &indexes) const override
    {
        QStringList ids;
        for (const QModelIndex &index : indexes) {
            // Only the first cell of a top-level row holds PersonRole, so a number row is traced
            // to its parent and a cell in the second column to column 0. The view passes several
            // cells of one row, hence the check for duplicates below.
            const QModelIndex row = index.parent().isValid() ? index.parent() : index.siblingAtColumn(0);
            const QString id = book->people.at(row.data(PersonRole).toLongLong()).uniqueId;
            if (!ids.contains(id))
                ids.append(id);
        }
        return QVXPeopleDrag::mimeDataForPeople(ids);
    }
};

} // namespace

// Creates the picker without a parent; openForClient attaches it to a window later. After done has
// cleared the pointer, the next call creates another one, so callers should not keep the result
// beyond a closing.
QVXPeoplePickerPanel *QVXPeoplePickerPanel::sharedPeoplePickerPanel()
{
    if (!shared)
        shared = new QVXPeoplePickerPanel;
    return shared;
}

bool QVXPeoplePickerPanel::sharedPeoplePickerPanelExists()
{
    return !shared.isNull();
}

QVXPeoplePickerPanel::QVXPeoplePickerPanel(QWidget *parent)
    : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(text("PeoplePickerTitle"));

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(text("PeoplePickerSearch"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(text("PeoplePickerSearch"));
    // Lets eventFilter see Down and Return before the search field does, so the list can be worked
    // while typing.
    m_search->installEventFilter(this);

    m_model = new PeopleModel(this);
    m_view = new QTreeView(this);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setAccessibleName(text("PeoplePickerTitle"));
    m_view->header()->setStretchLastSection(true);
    m_view->setDragEnabled(true);
    m_view->setDragDropMode(QAbstractItemView::DragOnly);

    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);

    m_accessorySlot = new QVBoxLayout;
    m_accessorySlot->setContentsMargins(0, 0, 0, 0);

    auto *buttons = new QDialogButtonBox(this);
    m_edit = buttons->addButton(text("PeoplePickerEdit"), QDialogButtonBox::ActionRole);
    m_close = buttons->addButton(text("PeoplePickerClose"), QDialogButtonBox::RejectRole);
    // Return chooses in the list; it never closes the picker.
    for (QPushButton *button : {m_edit, m_close})
        button->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_message);
    layout->addLayout(m_accessorySlot);
    layout->addWidget(buttons);
    resize(420, 460);

    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    connect(m_search, &QLineEdit::textChanged, this, &QVXPeoplePickerPanel::reloadPeople);
    connect(m_view, &QAbstractItemView::activated, this, &QVXPeoplePickerPanel::choose);
    connect(m_edit, &QPushButton::clicked, this, &QVXPeoplePickerPanel::editInAddressBook);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(AddressBook::shared(), &AddressBook::changed, this, &QVXPeoplePickerPanel::reloadPeople);

    // Comes after the widgets and the model are set up, because it runs the first reloadPeople,
    // which uses the search field, the model and the view.
    addProperty(QVXPeoplePickerPhoneProperty);
    updateSelectionMode();
    m_search->setFocus(Qt::OtherFocusReason);
}

// Covers a picker destroyed without passing through done. The accessory is a child of the picker
// while it is shown and would otherwise be deleted with it. After done this call finds nothing to
// return.
QVXPeoplePickerPanel::~QVXPeoplePickerPanel()
{
    giveBackAccessory();
}

void QVXPeoplePickerPanel::openForClient(QWidget *clientWindow, QVXPeoplePickerClient *client)
{
    QWidget *window = clientWindow ? clientWindow->window() : nullptr;
    if (window != m_clientWindow || !isVisible()) {
        // Qt ignores a change of modality on a visible window, so the picker is hidden first and
        // shown again by open() below. If it is already visible on the same window, only the
        // client changes. Keeping Qt::Dialog in the flags makes it stay a window of its own
        // despite the new parent.
        hide();
        setParent(window, windowFlags() | Qt::Dialog);
        setWindowModality(window ? Qt::WindowModal : Qt::NonModal);
    }
    m_clientWindow = window;
    m_client = client;
    // A client need not be a QObject. m_clientIsObject records whether it was one, so choose can
    // tell an object whose pointer has become null from a client that never had one. A client that
    // is no QObject must stay alive for as long as the picker may call it.
    m_clientObject = dynamic_cast<QObject *>(client);
    m_clientIsObject = m_clientObject != nullptr;
    if (!m_book)
        reloadPeople();
    open();
    m_search->setFocus(Qt::OtherFocusReason);
}

// Accepts any widget inside the client's window, since the top-level windows are compared. Returns
// true only when a visible picker was closed.
bool QVXPeoplePickerPanel::closeForWindow(const QWidget *clientWindow)
{
    if (!clientWindow || clientWindow->window() != m_clientWindow || !isVisible())
        return false;
    reject();
    return true;
}

void QVXPeoplePickerPanel::addProperty(const QString &property)
{
    // The phone property is the only one taken; others are ignored without notice. Adding it twice
    // changes nothing and saves a reload.
    if (property != QVXPeoplePickerPhoneProperty || m_properties.contains(property))
        return;
    m_properties.append(property);
    reloadPeople();
}

void QVXPeoplePickerPanel::removeProperty(const QString &property)
{
    if (m_properties.removeAll(property) > 0)
        reloadPeople();
}

void QVXPeoplePickerPanel::setAllowsMultipleSelection(bool allow)
{
    m_multiplePeople = allow;
    updateSelectionMode();
}

void QVXPeoplePickerPanel::setValueSelectionBehavior(ValueSelection behavior)
{
    m_valueSelection = behavior;
    updateSelectionMode();
    // Whether number rows can be selected is fixed when their items are built, so the rows must be
    // rebuilt. This drops the present selection.
    reloadPeople();
}

void QVXPeoplePickerPanel::setAccessoryView(QWidget *view)
{
    if (view == m_accessory)
        return;
    // The earlier accessory goes home first, because m_accessory and m_accessoryOwner hold just
    // one view at a time. Passing null therefore simply removes it.
    giveBackAccessory();
    if (!view)
        return;
    m_accessory = view;
    // Must be read before addWidget, which makes the picker the view's parent.
    m_accessoryOwner = view->parentWidget();
    m_accessorySlot->addWidget(view);
    view->show();
}

QString QVXPeoplePickerPanel::message() const
{
    return m_message->text();
}

void QVXPeoplePickerPanel::setMessage(const QString &message)
{
    m_message->setText(message.isNull() ? QString(QLatin1String("")) : message);
}

// Returns each selected person once, in the order of the list. A selected number row stands for
// its person, so two numbers under row 0 together with row 2 itself give two people. The sort is
// needed because the selection model does not promise list order.
QList<AddressBookPerson> QVXPeoplePickerPanel::selectedRecords() const
{
    QList<AddressBookPerson> people;
    QList<qsizetype> seen;
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
        const int rowA = a.parent().isValid() ? a.parent().row() : a.row();
        const int rowB = b.parent().isValid() ? b.parent().row() : b.row();
        return rowA < rowB;
    });
    for (const QModelIndex &row : rows) {
        const QModelIndex personRow = row.parent().isValid() ? row.parent() : row;
        const qsizetype person = personRow.data(PersonRole).toLongLong();
        if (!seen.contains(person)) {
            seen.append(person);
            people.append(m_book->people.at(person));
        }
    }
    return people;
}

QStringList QVXPeoplePickerPanel::selectedIdentifiersForPerson(const AddressBookPerson &person) const
{
    QStringList identifiers;
    for (const QModelIndex &row : m_view->selectionModel()->selectedRows()) {
        // A person's own row adds no identifier; only number rows do.
        if (!row.parent().isValid())
            continue;
        const qsizetype owner = row.parent().data(PersonRole).toLongLong();
        if (m_book->people.at(owner).uniqueId == person.uniqueId)
            identifiers.append(row.data(IdentifierRole).toString());
    }
    // Puts the identifiers in the order of the person's phone list, whatever order they were
    // selected in.
    std::sort(identifiers.begin(), identifiers.end(), [&person](const QString &a, const QString &b) {
        return ABPersonQVX::phoneIndexForIdentifier(person, a) < ABPersonQVX::phoneIndexForIdentifier(person, b);
    });
    return identifiers;
}

// Collects the numbers of the selected number rows, person by person. With the third and then the
// first number of one person selected, the first comes out before the third. People selected by
// their own row alone contribute nothing, even if they have numbers.
QStringList QVXPeoplePickerPanel::selectedValues() const
{
    QStringList values;
    for (const AddressBookPerson &person : selectedRecords()) {
        for (const QString &identifier : selectedIdentifiersForPerson(person))
            values.append(person.phones.at(ABPersonQVX::phoneIndexForIdentifier(person, identifier)).value);
    }
    return values;
}

void QVXPeoplePickerPanel::editInAddressBook()
{
    const QList<AddressBookPerson> people = selectedRecords();
    if (people.isEmpty())
        return;
    // With several people selected, only the first in list order is opened.
    const VoidResult opened = DesktopServices::current()->openFile(people.first().filePath);
    if (opened.ok())
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, text("PeoplePickerEditFailed"),
                                opened.error().localizedDescription(), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void QVXPeoplePickerPanel::done(int result)
{
    // From now on the next use makes a fresh picker; this one goes at the end of the event.
    if (shared == this)
        shared = nullptr;
    // Runs before the base call, which emits finished: slots connected to that signal already find
    // the accessory returned and the shared pointer cleared.
    giveBackAccessory();
    QDialog::done(result);
}

bool QVXPeoplePickerPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down && m_model->rowCount() > 0) {
            m_view->setFocus(Qt::TabFocusReason);
            if (!m_view->currentIndex().isValid())
                m_view->setCurrentIndex(m_model->index(0, 0));
            return true;
        }
        // Return chooses the list's current row without leaving the search field. With no current
        // row the key takes its usual way.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_view->currentIndex().isValid()) {
            choose();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Takes a new snapshot and rebuilds the rows for the search text. Selection and expansion of the
// old rows are lost, as the model is cleared and filled again.
void QVXPeoplePickerPanel::reloadPeople()
{
    m_book = AddressBook::shared()->snapshot();
    static_cast<PeopleModel *>(m_model)->book = m_book;
    QList<AddressBookPerson> found = ABAddressBookQVX::recordsWithAnyNamePrefix(m_book, m_search->text().trimmed());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Sorting works on pairs of shown name and snapshot index. The index is looked up by unique id
    // because found holds the people themselves, not their positions in the snapshot.
    QList<std::pair<QString, qsizetype>> rows;
    rows.reserve(found.size());
    for (const AddressBookPerson &person : found)
        rows.append({ABPersonQVX::displayName(person), m_book->indexByUniqueId.value(person.uniqueId)});
    // The collator follows the locale and ignores case. Being stable, the sort leaves people with
    // equal names in the order the search returned them.
    std::stable_sort(rows.begin(), rows.end(),
                     [&collator](const auto &a, const auto &b) { return collator.compare(a.first, b.first) < 0; });

    const bool numbers = m_properties.contains(QVXPeoplePickerPhoneProperty);
    // Clearing removes the header labels as well, so they are set again each time.
    m_model->clear();
    QStringList headers{text("PeoplePickerNameColumn")};
    if (numbers)
        headers.append(text("PeoplePickerPhoneColumn"));
    m_model->setHorizontalHeaderLabels(headers);
    for (const auto &[name, index] : rows) {
        const AddressBookPerson &person = m_book->people.at(index);
        auto *item = new QStandardItem(name);
        item->setData(index, PersonRole);
        QList<QStandardItem *> row{item};
        if (numbers) {
            // A negative index means there is no primary number; the cell then stays empty but
            // keeps the row at two columns.
            auto *primary = new QStandardItem(ABPersonQVX::primaryPhoneIndex(person) >= 0
                                                  ? person.phones.at(ABPersonQVX::primaryPhoneIndex(person)).value
                                                  : QString());
            row.append(primary);
            for (qsizetype i = 0; i < person.phones.size(); ++i) {
                auto *label = new QStandardItem(AddressBookLabels::localizedLabel(person.phones.at(i).label));
                // The identifier is derived from the number's position in the phone list, and
                // selectedValues turns it back into that position.
                label->setData(ABPersonQVX::phoneIdentifier(i), IdentifierRole);
                auto *value = new QStandardItem(person.phones.at(i).value);
                // The numbers stay visible for reading, but only people can be selected.
                if (m_valueSelection == ValueSelection::None) {
                    label->setSelectable(false);
                    value->setSelectable(false);
                }
                // Each number becomes a child row of its person: someone with three numbers takes
                // one top-level row, showing the primary number, and three rows below it.
                item->appendRow({label, value});
            }
        }
        m_model->appendRow(row);
    }
    // A list of 200 people is still expanded, one of 201 starts collapsed. The count is of people,
    // not of number rows.
    if (rows.size() <= ExpandedPeople)
        m_view->expandAll();
    m_view->resizeColumnToContents(0);
}

void QVXPeoplePickerPanel::choose()
{
    // A row can be current without being selected, for example when only the focus has made it so.
    // Selecting it here lets Return choose the row the user sees as current.
    if (selectedRecords().isEmpty() && m_view->currentIndex().isValid())
        m_view->selectionModel()->select(m_view->currentIndex(),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (selectedRecords().isEmpty() || !m_client || (m_clientIsObject && !m_clientObject))
        return;
    // The client receives the picker itself, so the selection must be in place by now. The signal
    // follows for other listeners.
    m_client->peopleChosen(*this);
    emit chosen();
}

// Returns the borrowed view, hidden, to the parent it had before. A view that came without a
// parent has none again, and whoever made it must delete it. Clearing both members lets done and
// the destructor each call this without harm.
void QVXPeoplePickerPanel::giveBackAccessory()
{
    if (!m_accessory)
        return;
    m_accessorySlot->removeWidget(m_accessory);
    m_accessory->hide();
    m_accessory->setParent(m_accessoryOwner);
    m_accessory = nullptr;
    m_accessoryOwner = nullptr;
}

void QVXPeoplePickerPanel::updateSelectionMode()
{
    // People and numbers share one view with one mode, so allowing several numbers also makes
    // several people selectable.
    const bool several = m_multiplePeople || m_valueSelection == ValueSelection::Multiple;
    m_view->setSelectionMode(several ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}
