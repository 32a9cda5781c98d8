/*
 * Shows the box's phone books in a table, with actions to add, edit, delete and reload entries and
 * a bubble for the one entry being edited. Notifications from the box model are queued to the main
 * thread and end in rebuild(), which fetches the content anew, fills the table model and restores
 * the selection. What the user may do is decided by the validate() methods from the upload state,
 * the box type and the loaded content; updateState() carries the answer to the actions and the
 * status bar, and so has to run after each change of these.
 */
#include "Parlovo/PhoneBook/PhoneBookController.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/PhoneBook/PhoneBookBubbleOverlay.h"
#include "Parlovo/PhoneBook/PhoneBookEditorSupport.h"
#include "Parlovo/PhoneBook/PhoneBookNumberTransformer.h"
#include "Parlovo/PhoneBook/PhoneBookTableModel.h"
#include "Parlovo/PhoneBook/PhoneBookUploads.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

using namespace QVXFritzBoxPhoneBookEntry;
using namespace PhoneBookEditorSupport;

namespace {

// The button follows its action's icon and enabled state, so updateState() has to deal with the
// action alone. The accessible name is copied once, here.
QToolButton *barButton(QAction *action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setAccessibleName(action->text());
    return button;
}

} // namespace


PhoneBookController::PhoneBookController(std::shared_ptr<QVXFritzBoxPhoneBook> phoneBook, QWidget *parent)
    : QWidget(parent)
    , m_phoneBook(std::move(phoneBook))
    , m_box(m_phoneBook->fritzBox())
{
    // The order matters: the view's buttons are made from the actions, rebuild() needs the table
    // and overlay, and the observers must be in place before the first load so that its result is
    // not missed.
    buildActions();
    buildView();
    m_uploads = new PhoneBookUploads(m_phoneBook, this);
    connect(m_uploads, &PhoneBookUploads::busyChanged, this, [this](bool busy) {
        updateState();
        emit busyChanged(busy);
    });
    connect(m_uploads, &PhoneBookUploads::failed, this, [this](int, const QVXError &error) { uploadFailed(error); });
    observe();
    rebuild();
    // The first load starts at once.
    refresh();
}

PhoneBookController::~PhoneBookController()
{
    // The sources of new calls are cut off first, so that nothing from the box model starts work
    // in an editor being taken apart.
    m_subscriptions.clear();
    disconnect(m_box.get(), nullptr, this, nullptr);
    // Waiting for an upload delivers what is queued for the editor meanwhile:
    // it must still find all of itself.
    delete m_uploads;
    // isBusy() and the bubble accessors test these pointers for null, so late calls during the
    // rest of the destruction get "not busy" or "none".
    m_uploads = nullptr;
    if (m_session)
        qApp->removeEventFilter(this);
    delete m_overlay;
    m_overlay = nullptr;
    // The picker panel is shared and can outlive this editor, while the accessory is the editor's
    // own. It is withdrawn only if it is still the one set, so another owner's accessory stays.
    if (QVXPeoplePickerPanel::sharedPeoplePickerPanelExists()
        && QVXPeoplePickerPanel::sharedPeoplePickerPanel()->accessoryView() == m_pickerAccessory)
        QVXPeoplePickerPanel::sharedPeoplePickerPanel()->setAccessoryView(nullptr);
}

void PhoneBookController::buildActions()
{
    m_addAction = new QAction(QVXTemplateIcon::themed(QStringLiteral("list-add"), QStringLiteral("AddTemplate")),
                              text("PhoneBookAdd"), this);
    m_addAction->setShortcut(QKeySequence::New);
    m_editAction = new QAction(text("PhoneBookEdit"), this);
    m_deleteAction = new QAction(QVXTemplateIcon::themed(QStringLiteral("list-remove"), QStringLiteral("RemoveTemplate")),
                                 text("PhoneBookDelete"), this);
    m_deleteAction->setShortcut(QKeySequence::Delete);
    m_refreshAction = new QAction(text("PhoneBookRefresh"), this);
    m_refreshAction->setShortcut(QKeySequence::Refresh);
    m_pickerAction = new QAction(QVXTemplateIcon::themed(QStringLiteral("x-office-address-book"), QStringLiteral("AddressBookTemplate")),
                                 text("PhoneBookPeoplePicker"), this);
    // With this context the shortcuts work while the focus is in the editor or one of its
    // children, so Delete and Refresh stay free for other views of the window. The actions must be
    // added to the widget for the shortcuts to take effect.
    for (QAction *each : editorActions()) {
        each->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(each);
    }
    connect(m_addAction, &QAction::triggered, this, &PhoneBookController::addEntry);
    connect(m_editAction, &QAction::triggered, this, &PhoneBookController::editEntry);
    connect(m_deleteAction, &QAction::triggered, this, &PhoneBookController::deleteEntries);
    connect(m_refreshAction, &QAction::triggered, this, &PhoneBookController::refresh);
    connect(m_pickerAction, &QAction::triggered, this, &PhoneBookController::orderFrontPeoplePicker);
}

void PhoneBookController::buildView()
{
    m_model = new PhoneBookTableModel(this);
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells have no editors of their own; a double click goes to editEntry() and the bubble
    // instead.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_contextMenu = new QMenu(this);
    connect(m_contextMenu, &QMenu::aboutToShow, this, &PhoneBookController::contextMenuWillOpen);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setAccessibleName(text("Phone Book"));
    // A view does not take ownership of its delegates, so this editor is their parent.
    m_table->setItemDelegateForColumn(PhoneBookTableModel::NumbersColumn,
                                      new PhoneBookNumberDelegate(PhoneBookTableModel::EntryRole, QVXPhoneBookPhoneNumberKey, true, this));
    m_table->setItemDelegateForColumn(PhoneBookTableModel::VanityColumn,
                                      new PhoneBookNumberDelegate(PhoneBookTableModel::EntryRole, QVXPhoneBookVanityKey, false, this));
    m_table->setItemDelegateForColumn(PhoneBookTableModel::SpeedDialColumn,
                                      new PhoneBookNumberDelegate(PhoneBookTableModel::EntryRole, QVXPhoneBookSpeedDialKey, false, this));
    QHeaderView *rows = m_table->verticalHeader();
    rows->hide();
    // The user cannot drag row heights; applyRowHeights() sets them from the number of lines in
    // each entry.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(PhoneBookNumberDelegate::rowHeight(m_table->fontMetrics(), 1));
    QHeaderView *columns = m_table->horizontalHeader();
    columns->setSectionResizeMode(PhoneBookTableModel::NumbersColumn, QHeaderView::Stretch);
    columns->resizeSection(PhoneBookTableModel::NameColumn, 200);
    columns->resizeSection(PhoneBookTableModel::ImportantColumn, 28);
    columns->setHighlightSections(false);
    m_table->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    connect(m_table, &QAbstractItemView::doubleClicked, this, &PhoneBookController::editEntry);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Replacing the rows and restoring the selection also change the selection. Without this
        // check that would look like the user leaving the row and would save the entry in the
        // middle of a rebuild.
        if (m_rebuilding)
            return;
        // Selecting another row leaves the entry being edited.
        if (m_session && !selectedRows().contains(sessionRow()))
            save();
        updateState();
    });

    m_addButton = barButton(m_addAction, this);
    m_deleteButton = barButton(m_deleteAction, this);
    m_pickerButton = barButton(m_pickerAction, this);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_busyIndicator = new QProgressBar(this);
    // An empty range turns the bar into a moving indicator without a percentage, as the progress
    // of an upload is not tracked here.
    m_busyIndicator->setRange(0, 0);
    m_busyIndicator->setMaximumWidth(100);
    m_busyIndicator->setMaximumHeight(m_status->sizeHint().height());
    m_busyIndicator->setTextVisible(false);
    m_busyIndicator->hide();

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(m_addButton);
    bar->addWidget(m_deleteButton);
    bar->addWidget(m_pickerButton);
    bar->addStretch();
    bar->addWidget(m_status);
    bar->addWidget(m_busyIndicator);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_table);
    layout->addLayout(bar);
    // Focus given to the editor as a whole goes to the table, where the keyboard selection works.
    setFocusProxy(m_table);

    m_pickerAccessory = new QWidget(this);
    auto *accessory = new QHBoxLayout(m_pickerAccessory);
    accessory->setContentsMargins(0, 0, 0, 0);
    accessory->addStretch();
    auto *addChosen = new QPushButton(text("PhoneBookPeoplePicker"), m_pickerAccessory);
    accessory->addWidget(addChosen);
    m_pickerAccessory->hide();
    connect(addChosen, &QPushButton::clicked, this, [this] {
        if (QVXPeoplePickerPanel::sharedPeoplePickerPanelExists())
            peopleChosen(*QVXPeoplePickerPanel::sharedPeoplePickerPanel());
    });

    // The overlay gets a callback, not a number, because the edited entry can change its row with
    // each rebuild.
    m_overlay = new PhoneBookBubbleOverlay(*m_table, [this] { return sessionRow(); }, this);
    connect(qApp, &QApplication::focusChanged, this, &PhoneBookController::focusChanged);
}

void PhoneBookController::observe()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The handlers may run on another thread and after the editor is gone. They therefore queue
    // the call to the application object and test the guarded pointer only on the main thread,
    // where the editor is destroyed, so it cannot vanish between test and call.
    const QPointer<PhoneBookController> self(this);
    // Posted on the thread that loaded, which may hold the box model's lock: it
    // never waits for the main thread.
    m_subscriptions.push_back(center.addObserver(QVXFritzBoxPhoneBookDidLoadNotification, m_box.get(), [self](const Notification &) {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->phoneBookDidLoad();
            },
            Qt::QueuedConnection);
    }));
    m_subscriptions.push_back(center.addObserver(QVXFritzBoxPhoneBookDidChangeNotification, m_box.get(), [self](const Notification &) {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->rebuild();
            },
            Qt::QueuedConnection);
    }));
    m_subscriptions.push_back(center.addObserver(
        QVXFritzBoxPhoneBookChangeFailedNotification, m_box.get(), [self](const Notification &notification) {
            // The text is taken out before queueing, so the later call needs nothing of the
            // notification, which is only passed by reference.
            const QString description = notification.userInfo.value(QVXFritzBoxPhoneBookErrorDescriptionKey).toString();
            QMetaObject::invokeMethod(
                qApp,
                [self, description] {
                    if (self)
                        self->changeFailed(description);
                },
                Qt::QueuedConnection);
        }));
    // The rebuild shows at once what is already held for the new list of books; the refresh then
    // asks for the entries again, and their arrival brings another rebuild.
    connect(m_box.get(), &QVXFritzBox::availablePhonebooksChanged, this, [this] {
        emit availablePhonebooksChanged();
        rebuild();
        refresh();
    });
    connect(m_box.get(), &QVXFritzBox::analyzeTypeChanged, this, [this] {
        // Unlike a change of filter, a change of type drops the edit without trying to save it.
        if (m_session)
            cancelEditing();
        rebuild();
    });
}

void PhoneBookController::setCallManager(QVXFritzCallManager *manager)
{
    m_callManager = manager;
}

// --- The main window's side

void PhoneBookController::activate()
{
    m_active = true;
    // Drops are taken only while the editor is the active view; deactivate() turns them off again.
    m_table->viewport()->setAcceptDrops(true);
    if (QVXPeoplePickerPanel::sharedPeoplePickerPanelExists())
        setupPicker(*QVXPeoplePickerPanel::sharedPeoplePickerPanel());
}

void PhoneBookController::deactivate()
{
    m_active = false;
    m_table->viewport()->setAcceptDrops(false);
    if (!QVXPeoplePickerPanel::sharedPeoplePickerPanelExists())
        return;
    QVXPeoplePickerPanel *picker = QVXPeoplePickerPanel::sharedPeoplePickerPanel();
    // Accessory and message are cleared together, and only while the accessory is still this
    // editor's, so a panel set up by someone else is left alone.
    if (picker->accessoryView() == m_pickerAccessory) {
        picker->setAccessoryView(nullptr);
        picker->setMessage(QString());
    }
}

void PhoneBookController::filterContentWithID(int filter)
{
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "filterContentWithID", "Not on mainThread");
    // Choosing the book already shown returns before the session is touched, so an open bubble
    // stays open.
    if (filter == PhoneBookContent::IgnoredFilter || filter == m_filter)
        return;
    // The edit ends before the filter changes, while m_content still describes the book it was
    // begun in. If it cannot be saved it is dropped, since its row may be missing from the new
    // content.
    if (m_session && !save())
        cancelEditing();
    m_filter = filter;
    rebuild();
}

std::optional<QVariantList> PhoneBookController::availablePhonebooks() const
{
    return m_box->availablePhonebooks();
}

QAction *PhoneBookController::action(Action which) const
{
    switch (which) {
    case Action::Add:
        return m_addAction;
    case Action::Edit:
        return m_editAction;
    case Action::PeoplePicker:
        return m_pickerAction;
    }
    return nullptr;
}

// Callers must expect null for list actions this editor does not have; supports() names the same
// two.
QAction *PhoneBookController::action(QVXListAction which) const
{
    switch (which) {
    case QVXListAction::Refresh:
        return m_refreshAction;
    case QVXListAction::Delete:
        return m_deleteAction;
    default:
        return nullptr;
    }
}

QList<QAction *> PhoneBookController::editorActions() const
{
    return {m_addAction, m_editAction, m_deleteAction, m_refreshAction, m_pickerAction};
}

bool PhoneBookController::supports(QVXListAction which) const
{
    return which == QVXListAction::Refresh || which == QVXListAction::Delete;
}

// Tells whether the action is possible at this moment, whereas supports() tells whether the editor
// has it at all.
bool PhoneBookController::validate(QVXListAction which) const
{
    switch (which) {
    case QVXListAction::Refresh:
        return m_box->analyzeType() != QVXFritzBoxAnalyzeTypeUnknown;
    case QVXListAction::Delete: {
        // Delete while an entry is edited saves it.
        if (m_session)
            return true;
        const int selected = int(selectedRows().size());
        // A classic phone book deletes exactly one entry at a time.
        return canChange() && (m_content.kind == PhoneBookContent::Kind::Classic ? selected == 1 : selected >= 1);
    }
    default:
        return false;
    }
}

void PhoneBookController::perform(QVXListAction which)
{
    // Checked again here because the caller's menu or button may be older than the current state.
    if (!validate(which))
        return;
    if (which == QVXListAction::Refresh)
        refresh();
    else if (which == QVXListAction::Delete)
        deleteEntries();
}

bool PhoneBookController::validate(Action which) const
{
    switch (which) {
    case Action::Add:
    case Action::PeoplePicker:
        return canChange();
    case Action::Edit:
        return canChange() && !selectedRows().isEmpty();
    }
    return false;
}

// --- State

bool PhoneBookController::isBusy() const
{
    // m_uploads is null while the constructor builds the view and again after the destructor has
    // deleted it.
    return m_uploads && m_uploads->isBusy();
}

bool PhoneBookController::isReadOnly() const
{
    // A single book that has not been read is read-only too: its empty table does not mean that
    // the book is empty.
    return m_box->analyzeType() == QVXFritzBoxAnalyzeTypeUnknown || !m_content.loaded;
}

bool PhoneBookController::canChange() const
{
    return !isBusy() && !isReadOnly();
}

bool PhoneBookController::usesNewFormat() const
{
    return m_phoneBook->usesNewFormat();
}

PhoneBookEditBubble *PhoneBookController::editBubble() const
{
    return m_overlay ? m_overlay->bubble() : nullptr;
}

PhoneBookErrorBubble *PhoneBookController::errorBubble() const
{
    return m_overlay ? m_overlay->errorBubble() : nullptr;
}

std::optional<QVXError> PhoneBookController::validationError() const
{
    return m_overlay ? m_overlay->validationError() : std::nullopt;
}

QMenu *PhoneBookController::contextMenu() const
{
    return m_contextMenu;
}

bool PhoneBookController::hasSelection() const
{
    return !selectedRows().isEmpty();
}

void PhoneBookController::onSearch(const QString &text)
{
    Q_UNUSED(text);
}

QMessageBox *PhoneBookController::message() const
{
    return m_message;
}

QVXWindowAnimation *PhoneBookController::editAnimation() const
{
    return m_overlay ? m_overlay->animation() : nullptr;
}

QList<int> PhoneBookController::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model lists rows in the order of its ranges, not from top to bottom, so they
    // are sorted for the callers.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Entries that no longer exist are skipped, and if none is left the selection is cleared. The
// first one found becomes the current row and is scrolled into view.
void PhoneBookController::selectUIDs(const QList<quint64> &uids)
{
    QItemSelection selection;
    int current = -1;
    for (const quint64 each : uids) {
        const int row = m_model->rowOfUID(each);
        if (row < 0)
            continue;
        selection.select(m_model->index(row, 0), m_model->index(row, PhoneBookTableModel::ColumnCount - 1));
        if (current < 0)
            current = row;
    }
    QItemSelectionModel *model = m_table->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    if (current >= 0) {
        // NoUpdate moves the current index without touching the selection just made, which would
        // otherwise be open to change by this call.
        model->setCurrentIndex(m_model->index(current, 0), QItemSelectionModel::NoUpdate);
        m_table->scrollTo(m_model->index(current, 0));
    }
}

int PhoneBookController::sessionRow() const
{
    // Looked up by uid on each call, as row numbers do not survive a rebuild. The answer is -1
    // without a session or when its entry is not in the model.
    return m_session ? m_model->rowOfUID(m_session->uid()) : -1;
}

void PhoneBookController::rebuild()
{
    // The selection is kept as uids because the same entry may come back at another row, for
    // example 3 instead of 2 after a pending row is put in front.
    QList<quint64> selected;
    for (const int row : selectedRows())
        selected.append(uid(m_model->rowAt(row).entry));
    m_rebuilding = true;
    m_content = PhoneBookContent::of(*m_box, m_filter);
    QList<PhoneBookRow> rows = m_content.rows;
    // The pending row goes into the copy, so m_content holds just what the box has. While there is
    // one, row 1 of the model is entry 0 of m_content.rows.
    if (m_pendingRow)
        rows.prepend(*m_pendingRow);
    m_model->setRows(std::move(rows));
    applyRowHeights();
    m_table->setColumnHidden(PhoneBookTableModel::PhonebookColumn, m_content.kind != PhoneBookContent::Kind::AllBooks);
    selectUIDs(selected);
    m_rebuilding = false;
    // Called after the flag is cleared, since the selection handler skipped its own update during
    // the rebuild. The overlay comes last because the bubble's place depends on the new rows and
    // heights.
    updateState();
    m_overlay->reposition();
}

// Must follow setRows(), as the header's sections belong to the model's rows. Rows of one line use
// the default height; only taller ones get a size of their own.
void PhoneBookController::applyRowHeights()
{
    QHeaderView *header = m_table->verticalHeader();
    const QFontMetrics metrics = m_table->fontMetrics();
    const int oneLine = PhoneBookNumberDelegate::rowHeight(metrics, 1);
    header->setDefaultSectionSize(oneLine);
    const QList<PhoneBookRow> &rows = m_model->rows();
    for (int i = 0; i < rows.size(); ++i) {
        const int lines = PhoneBookNumberTransformer::lineCount(rows.at(i).entry);
        if (lines > 1)
            header->resizeSection(i, PhoneBookNumberDelegate::rowHeight(metrics, lines));
    }
}

void PhoneBookController::updateState()
{
    m_addAction->setEnabled(validate(Action::Add));
    m_editAction->setEnabled(validate(Action::Edit));
    m_deleteAction->setEnabled(validate(QVXListAction::Delete));
    m_refreshAction->setEnabled(validate(QVXListAction::Refresh));
    m_pickerAction->setEnabled(validate(Action::PeoplePicker));
    const bool busy = isBusy();
    m_busyIndicator->setVisible(busy);
    // A running upload takes precedence over the "not loaded" text when both apply.
    if (busy)
        m_status->setText(text("PhoneBookSaving"));
    else if (!m_content.loaded)
        m_status->setText(text("PhoneBookNotLoaded"));
    else
        m_status->clear();
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // Sent on each call, even if nothing has changed, so receivers should only read the state and
    // not call back into a rebuild.
    emit stateChanged();
}

// --- Notifications

void PhoneBookController::phoneBookDidLoad()
{
    rebuild();
}

void PhoneBookController::changeFailed(const QString &description)
{
    // The message opens without blocking, so the reload starts while it is still on screen.
    showMessage(text("PhoneBookChangeFailedTitle"), description, text("PhoneBookReloadInfo"));
    refresh();
}

void PhoneBookController::uploadFailed(const QVXError &error)
{
    showMessage(text("PhoneBookSaveFailedTitle"), error.localizedDescription(), text("PhoneBookReloadInfo"));
    refresh();
}

void PhoneBookController::showMessage(const QString &title, const QString &message, const QString &info)
{
    // A message still open is reused and shows the latest failure, so several failures in a row do
    // not pile up dialogs.
    if (!m_message) {
        m_message = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, window());
        m_message->setWindowModality(Qt::WindowModal);
        m_message->setAttribute(Qt::WA_DeleteOnClose);
        // Descriptions are shown as they are written, without reading markup in them.
        m_message->setTextFormat(Qt::PlainText);
    }
    m_message->setWindowTitle(title);
    // An error without a description shows the title as its text instead of an empty box.
    m_message->setText(message.isEmpty() ? title : message);
    m_message->setInformativeText(info);
    m_message->open();
}

// Does nothing while the box type is unknown. The call returns no result here; loaded entries
// arrive through the notifications set up in observe().
void PhoneBookController::refresh()
{
    if (m_box->analyzeType() != QVXFritzBoxAnalyzeTypeUnknown)
        m_phoneBook->loadPhoneBook();
}
