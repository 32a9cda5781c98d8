#include "Parlovo/PhoneBook/PhoneBookController.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBook.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Parlovo/CallManager/QVXFritzCallManager.h"
#include "Parlovo/PhoneBook/PhoneBookBubbleOverlay.h"
#include "Parlovo/PhoneBook/PhoneBookEditBubble.h"
#include "Parlovo/PhoneBook/PhoneBookImport.h"
#include "Parlovo/PhoneBook/PhoneBookNumberTransformer.h"
#include "Parlovo/PhoneBook/PhoneBookPersonMatching.h"
#include "Parlovo/PhoneBook/PhoneBookTableModel.h"
#include "Parlovo/PhoneBook/PhoneBookUploads.h"
#include "Parlovo/PhoneBook/PhoneBookValueTransformers.h"
#include "Parlovo/PhoneBook/QVXFloatingTextField.h"
#include "Parlovo/UI/PeoplePicker/QVXPeopleDrag.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/Localized.h"
#include "Platform/Log.h"
#include "Platform/NotificationCenter.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScopeGuard>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

using namespace QVXFritzBoxPhoneBookEntry;

namespace {

const QString tag = QStringLiteral("PhoneBookController");
// The one-number format's box keeps at most this many entries.
constexpr int OneNumberFormatCapacity = 100;

QString text(const char *key)
{
    return Localized::string(QString::fromLatin1(key));
}

void beep()
{
    DesktopServices::current()->beep();
}

QToolButton *barButton(const QIcon &icon, const QString &fallback, QAction *action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setIcon(icon.isNull() ? QIcon() : icon);
    if (icon.isNull())
        button->setText(fallback);
    button->setAutoRaise(true);
    button->setAccessibleName(action->text());
    button->setToolTip(action->text());
    return button;
}

bool isKey(const QKeyEvent *event, std::initializer_list<int> keys)
{
    return std::find(keys.begin(), keys.end(), event->key()) != keys.end();
}

} // namespace

PhoneBookController::PhoneBookController(std::shared_ptr<QVXFritzBoxPhoneBook> phoneBook, QWidget *parent)
    : QWidget(parent)
    , m_phoneBook(std::move(phoneBook))
    , m_box(m_phoneBook->fritzBox())
{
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
    m_subscriptions.clear();
    if (m_session)
        qApp->removeEventFilter(this);
    delete m_overlay;
    m_overlay = nullptr;
    delete m_uploads;
    m_uploads = nullptr;
    if (QVXPeoplePickerPanel::sharedPeoplePickerPanelExists()
        && QVXPeoplePickerPanel::sharedPeoplePickerPanel()->accessoryView() == m_pickerAccessory)
        QVXPeoplePickerPanel::sharedPeoplePickerPanel()->setAccessoryView(nullptr);
}

void PhoneBookController::buildActions()
{
    m_addAction = new QAction(text("PhoneBookAdd"), this);
    m_addAction->setShortcut(QKeySequence::New);
    m_editAction = new QAction(text("PhoneBookEdit"), this);
    m_deleteAction = new QAction(text("PhoneBookDelete"), this);
    m_deleteAction->setShortcut(QKeySequence::Delete);
    m_refreshAction = new QAction(text("PhoneBookRefresh"), this);
    m_refreshAction->setShortcut(QKeySequence::Refresh);
    m_pickerAction = new QAction(text("PhoneBookPeoplePicker"), this);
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
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setAccessibleName(text("Phone Book"));
    m_table->setItemDelegateForColumn(PhoneBookTableModel::NumbersColumn,
                                      new PhoneBookNumberDelegate(PhoneBookTableModel::EntryRole, QVXPhoneBookPhoneNumberKey, true, this));
    m_table->setItemDelegateForColumn(PhoneBookTableModel::VanityColumn,
                                      new PhoneBookNumberDelegate(PhoneBookTableModel::EntryRole, QVXPhoneBookVanityKey, false, this));
    m_table->setItemDelegateForColumn(PhoneBookTableModel::SpeedDialColumn,
                                      new PhoneBookNumberDelegate(PhoneBookTableModel::EntryRole, QVXPhoneBookSpeedDialKey, false, this));
    QHeaderView *rows = m_table->verticalHeader();
    rows->hide();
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
        if (m_rebuilding)
            return;
        // Selecting another row leaves the entry being edited.
        if (m_session && !selectedRows().contains(sessionRow()))
            save();
        updateState();
    });

    m_addButton = barButton(QIcon::fromTheme(QStringLiteral("list-add")), QStringLiteral("+"), m_addAction, this);
    m_deleteButton = barButton(QIcon::fromTheme(QStringLiteral("list-remove")), QStringLiteral("−"), m_deleteAction, this);
    m_pickerButton = barButton(QVXTemplateIcon::themed(QStringLiteral("x-office-address-book"), QStringLiteral("AddressBookTemplate")),
                               QString(), m_pickerAction, this);
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_busyIndicator = new QProgressBar(this);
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

    m_overlay = new PhoneBookBubbleOverlay(*m_table, [this] { return sessionRow(); }, this);
    connect(qApp, &QApplication::focusChanged, this, &PhoneBookController::focusChanged);
}

void PhoneBookController::observe()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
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
            const QString description = notification.userInfo.value(QVXFritzBoxPhoneBookErrorDescriptionKey).toString();
            QMetaObject::invokeMethod(
                qApp,
                [self, description] {
                    if (self)
                        self->changeFailed(description);
                },
                Qt::QueuedConnection);
        }));
    connect(m_box.get(), &QVXFritzBox::availablePhonebooksChanged, this, [this] {
        emit availablePhonebooksChanged();
        rebuild();
        refresh();
    });
    connect(m_box.get(), &QVXFritzBox::analyzeTypeChanged, this, [this] {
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
    if (picker->accessoryView() == m_pickerAccessory) {
        picker->setAccessoryView(nullptr);
        picker->setMessage(QString());
    }
}

void PhoneBookController::filterContentWithID(int filter)
{
    Q_ASSERT_X(QThread::currentThread() == qApp->thread(), "filterContentWithID", "Not on mainThread");
    if (filter == PhoneBookContent::IgnoredFilter || filter == m_filter)
        return;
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
    return m_uploads && m_uploads->isBusy();
}

bool PhoneBookController::isReadOnly() const
{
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
    std::sort(rows.begin(), rows.end());
    return rows;
}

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
        model->setCurrentIndex(m_model->index(current, 0), QItemSelectionModel::NoUpdate);
        m_table->scrollTo(m_model->index(current, 0));
    }
}

int PhoneBookController::sessionRow() const
{
    return m_session ? m_model->rowOfUID(m_session->uid()) : -1;
}

void PhoneBookController::rebuild()
{
    QList<quint64> selected;
    for (const int row : selectedRows())
        selected.append(uid(m_model->rowAt(row).entry));
    m_rebuilding = true;
    m_content = PhoneBookContent::of(*m_box, m_filter);
    QList<PhoneBookRow> rows = m_content.rows;
    if (m_pendingRow)
        rows.prepend(*m_pendingRow);
    m_model->setRows(std::move(rows));
    applyRowHeights();
    m_table->setColumnHidden(PhoneBookTableModel::PhonebookColumn, m_content.kind != PhoneBookContent::Kind::AllBooks);
    selectUIDs(selected);
    m_rebuilding = false;
    updateState();
    m_overlay->reposition();
}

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
}

// --- Notifications

void PhoneBookController::phoneBookDidLoad()
{
    rebuild();
}

void PhoneBookController::changeFailed(const QString &description)
{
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
    if (!m_message) {
        m_message = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, window());
        m_message->setWindowModality(Qt::WindowModal);
        m_message->setAttribute(Qt::WA_DeleteOnClose);
        m_message->setTextFormat(Qt::PlainText);
    }
    m_message->setWindowTitle(title);
    m_message->setText(message.isEmpty() ? title : message);
    m_message->setInformativeText(info);
    m_message->open();
}

void PhoneBookController::refresh()
{
    if (m_box->analyzeType() != QVXFritzBoxAnalyzeTypeUnknown)
        m_phoneBook->loadPhoneBook();
}

// --- Adding, editing, saving

std::optional<int> PhoneBookController::defaultNewBook() const
{
    if (m_content.kind == PhoneBookContent::Kind::Classic)
        return std::nullopt;
    if (m_content.kind == PhoneBookContent::Kind::OneBook)
        return m_content.bookIdValue;
    const QVariantList records = PhoneBookRecords::named(m_box->availablePhonebooks().value_or(QVariantList()));
    if (PhoneBookRecords::withIdValue(records, 0))
        return 0;
    if (records.isEmpty())
        return std::nullopt;
    return PhoneBookRecords::idValue(records.first().toMap());
}

void PhoneBookController::addEntry()
{
    if (m_session && !save())
        return;
    if (!canChange())
        return;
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
    m_pendingRow = PhoneBookRow{entry, book, bookName};
    rebuild();
    selectUIDs({uid(entry)});
    openBubble(m_content.kind == PhoneBookContent::Kind::AllBooks);
}

void PhoneBookController::editEntry()
{
    const QList<int> rows = selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first();
    if (m_session) {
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

void PhoneBookController::openBubble(bool chooseBook)
{
    PhoneBookEditBubble::Options options;
    options.newFormat = usesNewFormat();
    if (chooseBook)
        options.phonebooks = PhoneBookRecords::named(m_box->availablePhonebooks().value_or(QVariantList()));
    auto *bubble = new PhoneBookEditBubble(options, window());
    bubble->load(*m_session);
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
        m_session->setBookIdValue(idValue);
        editBubble()->setCodesVisible(idValue == 0);
        m_overlay->reposition();
    });
    connect(bubble, &PhoneBookEditBubble::saveRequested, this, [this] { save(); });
    connect(bubble, &PhoneBookEditBubble::cancelRequested, this, &PhoneBookController::cancelEditing);
    // Keys of the bubble, and clicks elsewhere, while it is open.
    qApp->installEventFilter(this);
    matchPersons();
    bubble->setLookups(m_session->lookupPersons(), m_session->lookupNumbers());
    m_overlay->open(bubble);
    updateState();
}

void PhoneBookController::closeBubble()
{
    qApp->removeEventFilter(this);
    const bool hadPendingRow = m_pendingRow.has_value();
    m_session.reset();
    m_pendingRow.reset();
    m_overlay->close();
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
    if (m_session->isJustCreated() && (code == QVXFritzPhoneBookNameIsEmpty || code == QVXFritzPhoneBookNoPhoneNumber))
        return;
    m_overlay->showError(valid.error());
}

bool PhoneBookController::save()
{
    if (!m_session)
        return true;
    if (m_saving)
        return false;
    m_saving = true;
    const auto done = qScopeGuard([this] { m_saving = false; });
    if (m_session->isUnchanged()) {
        closeBubble();
        return true;
    }
    QVariantMap validated = m_session->copy();
    const VoidResult valid = m_phoneBook->validateEntry(validated);
    if (!valid.ok()) {
        const int code = valid.error().code();
        if (m_session->isJustCreated() && (code == QVXFritzPhoneBookNameIsEmpty || code == QVXFritzPhoneBookNoPhoneNumber)) {
            // An abandoned new entry goes without a word.
            closeBubble();
            return true;
        }
        m_overlay->showError(valid.error());
        // The entry stays in editing: its row selected, the faulty field in front.
        selectUIDs({m_session->uid()});
        if (PhoneBookEditBubble *bubble = editBubble(); bubble && bubble->isVisible()) {
            QWidget *field = bubble->fieldForError(valid.error().userInfoValue(QVXPBValidationKeyPathKey).toString());
            (field ? field : bubble->nameField())->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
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
    QVariantList entries = entriesOfBook(*book);
    const int index = indexOfEntry(entries, validated);
    if (index >= 0)
        entries.replace(index, validated);
    else
        entries.append(validated);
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
    for (int i = 0; !uniqueId.isEmpty() && i < entries.size(); ++i) {
        if (entries.at(i).toMap().value(QVXPhonebookUniqueIdKey).toString() == uniqueId)
            return i;
    }
    return -1;
}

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
    if (!validate(QVXListAction::Delete))
        return;
    const QList<int> rows = selectedRows();
    const int count = m_model->rowCount();
    // The following entry stays selected, or the previous one after the last.
    const int first = rows.first();
    const int last = rows.last();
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

// --- Context menu

void PhoneBookController::openContextMenu(std::optional<QPoint> position)
{
    if (m_session)
        save();
    std::optional<PhoneBookRow> target;
    if (position) {
        const QModelIndex index = m_table->indexAt(*position);
        if (index.isValid()) {
            if (!selectedRows().contains(index.row()))
                selectUIDs({uid(m_model->rowAt(index.row()).entry)});
            target = m_model->rowAt(index.row());
        }
    } else if (const QList<int> rows = selectedRows(); !rows.isEmpty()) {
        const QModelIndex current = m_table->currentIndex();
        target = m_model->rowAt(current.isValid() && rows.contains(current.row()) ? current.row() : rows.first());
    }

    // Made anew at every opening, so items of an earlier one never stay.
    if (m_contextMenu)
        m_contextMenu->deleteLater();
    m_contextMenu = new QMenu(this);
    if (target) {
        for (const QString &slotName : allSlots()) {
            const QString number = slotText(target->entry, slotName, QVXPhoneBookPhoneNumberKey);
            if (number.isEmpty())
                continue;
            const QString title = slotName == QVXPhoneBookLabelSingleNumber
                                      ? text("Call")
                                      : Localized::format(QStringLiteral("Call %@:%@"), {Localized::string(slotName), number});
            QAction *call = m_contextMenu->addAction(title);
            call->setData(number);
            connect(call, &QAction::triggered, this, [this, number] {
                if (m_callManager)
                    m_callManager->call(number);
                else
                    beep();
            });
        }
        if (!m_contextMenu->isEmpty())
            m_contextMenu->addSeparator();
    }
    if (target) {
        m_contextMenu->addAction(m_editAction);
        m_contextMenu->addAction(m_deleteAction);
    }
    m_contextMenu->addAction(m_addAction);

    QPoint where;
    if (position) {
        where = m_table->viewport()->mapToGlobal(*position);
    } else {
        const int row = target ? m_model->rowOfUID(uid(target->entry)) : -1;
        const QRect rect = row >= 0 ? m_table->visualRect(m_model->index(row, 0)) : QRect();
        where = m_table->viewport()->mapToGlobal(rect.isValid() ? rect.center() : QPoint(8, 8));
    }
    m_contextMenu->popup(where);
}

// --- People picker and import

void PhoneBookController::orderFrontPeoplePicker()
{
    QVXPeoplePickerPanel *picker = QVXPeoplePickerPanel::sharedPeoplePickerPanel();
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

void PhoneBookController::importPeople(const QList<AddressBookPerson> &people)
{
    if (people.isEmpty())
        return;
    if (m_session && !save())
        return;
    if (!canChange()) {
        beep();
        return;
    }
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
        std::optional<QVariantMap> entry = PhoneBookImport::entryFromPerson(person, entries, *m_phoneBook);
        if (!entry) {
            beep();
            continue;
        }
        const VoidResult valid = m_phoneBook->validateEntry(*entry);
        if (!valid.ok()) {
            Log::error(tag, QStringLiteral("new phone book entry could not be validated: %1").arg(valid.error().toString()));
            continue;
        }
        if (classic) {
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
    rebuild();
    if (!made.isEmpty())
        selectUIDs(made);
}

bool PhoneBookController::acceptsDrop(const QMimeData *data) const
{
    return data && (!QVXPeopleDrag::uniqueIds(data).isEmpty() || QVXPeopleDrag::offersVCards(data));
}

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

void PhoneBookController::focusChanged(QWidget *, QWidget *now)
{
    // Leaving the bubble for somewhere else in the window saves the entry.
    if (m_session && !m_saving && editBubble() && editBubble()->isVisible() && now && now->window() == window()
        && !belongsToBubble(now))
        save();
}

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
    const QList<QWidget *> chain = bubble->tabChain();
    if (event->key() == Qt::Key_Tab && field == chain.last()) {
        chain.first()->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (event->key() == Qt::Key_Backtab && field == chain.first()) {
        chain.last()->setFocus(Qt::BacktabFocusReason);
        return true;
    }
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
        if (widget && m_session && editBubble()
            && (editBubble()->tabChain().contains(widget) || widget == editBubble()->nameField()->nameCompleter()->popup()))
            return handleBubbleKey(widget, key);
        if (watched == m_table) {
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
    if (event->type() == QEvent::MouseButtonPress && m_session && watched->isWidgetType()) {
        // A click elsewhere in the window leaves the bubble.
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->window() == window() && !belongsToBubble(widget) && editBubble() && editBubble()->isVisible())
            save();
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_table || watched == m_table->viewport()) {
        switch (event->type()) {
        case QEvent::ContextMenu: {
            auto *menu = static_cast<QContextMenuEvent *>(event);
            if (menu->reason() == QContextMenuEvent::Keyboard)
                openContextMenu(std::nullopt);
            else
                openContextMenu(m_table->viewport()->mapFrom(static_cast<QWidget *>(watched), menu->pos()));
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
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
