/*
 * Shows the entries of one store entity in a table with a status line and a context menu, and runs
 * the commands on them. Data goes from m_store through m_list, which filters and sorts, to
 * m_table; m_count watches the store directly. Commands from keys, menu and table meet in
 * perform(), which asks validate() before performAction() picks the handler. Handlers work on
 * EntryHandles taken from the selection, as row numbers shift when the list changes. The delete
 * question and the save panels take callbacks, which hold a QPointer in case the list is gone by
 * then.
 */
#include "Parlovo/UI/ListView/QVXListView.h"

#include "Parlovo/DataManager/QVXFritzDataManager.h"
#include "Parlovo/Store/StoreTableModel.h"
#include "Parlovo/UI/ListView/QVXCountProxyModel.h"
#include "Parlovo/UI/ListView/QVXDeleteConfirmation.h"
#include "Parlovo/UI/ListView/QVXDisplayNameDelegate.h"
#include "Parlovo/UI/ListView/QVXListFileCopy.h"
#include "Parlovo/UI/ListView/QVXQLTableView.h"
#include "Parlovo/UI/ListView/QVXSavePanels.h"
#include "Parlovo/UI/QVXValueTransformers.h"
#include "Platform/DesktopServices/DesktopServices.h"
#include "Platform/FilePreviewer.h"
#include "Platform/Localized.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

QVXListView::QVXListView(QVXFritzDataManager &manager, StoreEntity entity, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_store(new StoreTableModel(manager.managedObjectContext(), entity, this))
    , m_list(new QVXListProxyModel(*m_store, this))
    , m_count(new QVXCountProxyModel(*m_store, this))
    , m_table(new QVXQLTableView(this))
    , m_status(new QLabel(this))
    , m_contextMenu(new QMenu(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_table);
    layout->addWidget(m_status);
    m_status->setVisible(false);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setForegroundRole(QPalette::PlaceholderText);
    m_status->setContentsMargins(6, 0, 6, 2);
    setFocusProxy(m_table);

    // setModel() gives the table a new selection model, so the connection to selectionChanged
    // below has to come after it.
    m_table->setModel(m_list);
    m_table->setItemDelegateForColumn(m_store->displayNameColumn(), new QVXDisplayNameDelegate(this));
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // A header click reaches the proxy as column and direction; sort() there makes it the first
    // descriptor.
    connect(header, &QHeaderView::sortIndicatorChanged, m_list, &QVXListProxyModel::sort);

    connect(m_table, &QVXQLTableView::previewRequested, this, [this] { perform(QVXListAction::Preview); });
    connect(m_table, &QVXQLTableView::openRequested, this, [this] { perform(QVXListAction::OpenDocument); });
    connect(m_table, &QVXQLTableView::deleteRequested, this, [this] { perform(QVXListAction::Delete); });
    connect(m_table, &QVXQLTableView::contextMenuRequested, this, &QVXListView::showContextMenu);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        updateActions();
        emit selectedEntriesChanged();
        // An open preview follows the selection.
        if (isPreviewOpen() && hasSelection())
            onPreview();
    });

    const auto shownChanged = [this] {
        updateActions();
        emit shownEntriesChanged();
    };
    connect(m_list, &QAbstractItemModel::rowsInserted, this, shownChanged);
    connect(m_list, &QAbstractItemModel::rowsRemoved, this, shownChanged);
    connect(m_list, &QAbstractItemModel::modelReset, this, shownChanged);
    connect(m_list, &QAbstractItemModel::layoutChanged, this, shownChanged);
    connect(m_list, &QAbstractItemModel::dataChanged, this, [this] { emit shownEntriesChanged(); });
    connect(m_count, &QVXCountProxyModel::newItemsChanged, this, &QVXListView::newItemsChanged);
    // Previews come and go with the desktop's previewer.
    connect(&FilePreviewer::shared(), &FilePreviewer::availabilityChanged, this, &QVXListView::updateActions);

    addAction(QVXListAction::Refresh, QStringLiteral("ListRefresh"))->setShortcut(QKeySequence::Refresh);
    addAction(QVXListAction::Delete, QStringLiteral("ListDelete"))->setShortcut(QKeySequence::Delete);
    addAction(QVXListAction::ToggleStatus, QStringLiteral("ListToggleStatus"));
}

// The previewer is shared and not owned by this list, so a preview opened from here must be closed
// here.
QVXListView::~QVXListView()
{
    closeQuickLookPanel();
}

// --- Set-up

void QVXListView::setListTypeFilter(QVXListPredicate filter)
{
    m_list->setListTypeFilter(std::move(filter));
}

void QVXListView::setSearchKeys(const QStringList &keys)
{
    m_list->setSearchKeys(keys);
}

void QVXListView::setSortDescriptors(const QList<QVXSortDescriptor> &descriptors)
{
    m_list->setSortDescriptors(descriptors);
    if (descriptors.isEmpty())
        return;
    QHeaderView *header = m_table->horizontalHeader();
    // Setting the indicator would otherwise emit sortIndicatorChanged and run sort() on the order
    // just set.
    const QSignalBlocker quiet(header);
    header->setSortIndicator(m_store->column(descriptors.first().key),
                             descriptors.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Hides all columns, then shows and places the wanted ones from left to right. With columns 0, 1,
// 2 and the keys of 2 and 0 wanted, moving 2 to place 0 gives 2, 0, 1; column 0 already stands at
// place 1 and column 1 stays hidden.
void QVXListView::setColumns(const QList<Column> &columns)
{
    QHeaderView *header = m_table->horizontalHeader();
    for (int column = 0; column < m_store->columnCount(); ++column)
        m_table->setColumnHidden(column, true);
    for (int i = 0; i < columns.size(); ++i) {
        const Column &shown = columns.at(i);
        const int column = m_store->column(shown.key);
        if (column < 0)
            continue;
        m_table->setColumnHidden(column, false);
        header->moveSection(header->visualIndex(column), i);
        m_list->setHeaderTitle(column, Localized::string(shown.titleKey));
        // Without a presenter or a width, the earlier one stays in force.
        if (shown.presenter)
            m_list->setPresenter(column, shown.presenter);
        if (shown.width > 0)
            header->resizeSection(column, shown.width);
    }
}

// Only the text roles are turned into a date string; other roles pass through, so EditRole still
// gives the raw value. The presenter reads m_dates through this and must not be called after the
// list is gone.
QVXListProxyModel::Presenter QVXListView::datePresenter() const
{
    return [this](const QModelIndex &index, int role) -> QVariant {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return m_dates.stringForObjectValue(index.data(Qt::EditRole));
        return index.data(role);
    };
}

QVXListProxyModel::Presenter QVXListView::durationPresenter()
{
    return [](const QModelIndex &index, int role) -> QVariant {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QVXDurationValueTransformer(index.data(Qt::EditRole));
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return index.data(role);
    };
}

// Hands on the store's data unchanged. setColumns() skips a null presenter, so this one can
// replace an earlier one.
QVXListProxyModel::Presenter QVXListView::plainPresenter()
{
    return [](const QModelIndex &index, int role) { return index.data(role); };
}

// Until this is called with a function, onDelete() does nothing. The function gets the entries
// that were selected when the question was put.
void QVXListView::setDeletion(const QString &messageKey, std::function<void(const QList<EntryHandle> &)> deleteEntries)
{
    m_deleteMessageKey = messageKey;
    m_deleteEntries = std::move(deleteEntries);
}

// Registers the item under its action for action(), updateActions() and setMenuActions(). This
// list owns it, so clearing the menu does not delete it.
QAction *QVXListView::addAction(QVXListAction action, const QString &titleKey)
{
    auto *item = new QAction(Localized::string(titleKey), this);
    // The keys are the table's own (QVXQLTableView); the menu only shows them.
    item->setShortcutContext(Qt::WidgetShortcut);
    item->setShortcutVisibleInContextMenu(true);
    connect(item, &QAction::triggered, this, [this, action] { perform(action); });
    m_actions.insert(action, item);
    return item;
}

void QVXListView::setMenuActions(const QList<QVXListAction> &actions)
{
    m_contextMenu->clear();
    for (const QVXListAction action : actions) {
        if (QAction *item = m_actions.value(action))
            m_contextMenu->addAction(item);
    }
    updateActions();
}

// Two places must agree: the model's flag lets a row be picked up, the table's function supplies
// the files. The entries are read when the function is called, so they are those selected at that
// moment.
void QVXListView::setDragsFiles(bool drags)
{
    m_list->setDragEnabled(drags);
    if (!drags) {
        m_table->setDragData({});
        return;
    }
    m_table->setDragData([this] { return dragData(selectedEntries()); });
}

// statusTextChanged goes out only for a real change; an empty text also hides the label, giving
// its space to the table.
void QVXListView::setStatusText(const QString &text)
{
    if (text == m_status->text())
        return;
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
    emit statusTextChanged(text);
}

QString QVXListView::statusText() const
{
    return m_status->text();
}

// --- Actions

bool QVXListView::needsSelection(QVXListAction action)
{
    // What is not named here needs a selection, so a new action is off without one until it is
    // added.
    switch (action) {
    case QVXListAction::Refresh:
    case QVXListAction::StopMessage:
    case QVXListAction::TogglePlay:
        return false;
    default:
        return true;
    }
}

bool QVXListView::supports(QVXListAction action) const
{
    switch (action) {
    case QVXListAction::Refresh:
    case QVXListAction::Delete:
    case QVXListAction::ToggleStatus:
        return true;
    default:
        return false;
    }
}

bool QVXListView::validate(QVXListAction action) const
{
    return supports(action) && (!needsSelection(action) || hasSelection());
}

// Answers nullptr for an unsupported action even when an item for it exists, and for a supported
// one without an item.
QAction *QVXListView::action(QVXListAction action) const
{
    return supports(action) ? m_actions.value(action) : nullptr;
}

void QVXListView::updateActions()
{
    for (auto item = m_actions.cbegin(); item != m_actions.cend(); ++item)
        item.value()->setEnabled(validate(item.key()));
}

// Checked again here, since the table's signals come without passing a QAction whose disabled
// state would stop them.
void QVXListView::perform(QVXListAction action)
{
    if (validate(action))
        performAction(action);
}

void QVXListView::performAction(QVXListAction action)
{
    switch (action) {
    case QVXListAction::Refresh:
        onRefresh();
        break;
    case QVXListAction::Delete:
        onDelete();
        break;
    case QVXListAction::ToggleStatus:
        onToggleStatus();
        break;
    case QVXListAction::Preview:
        onPreview();
        break;
    case QVXListAction::Save:
        onSave();
        break;
    default:
        break;
    }
}

void QVXListView::showContextMenu(const QPoint &globalPosition)
{
    if (m_contextMenu->isEmpty())
        return;
    updateActions();
    m_contextMenu->popup(globalPosition);
}

// " blue  house " gives the two words blue and house; each must be found, in whatever order and in
// any of the search keys. Blank text gives no words and so ends the search.
void QVXListView::onSearch(const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    m_list->setSearchWords(text.trimmed().split(whiteSpace, Qt::SkipEmptyParts));
}

void QVXListView::onDelete()
{
    // Those selected now: a refresh while the question is open may change the selection.
    const QList<EntryHandle> entries = selectedEntries();
    if (entries.isEmpty() || !m_deleteEntries)
        return;
    // The callback may come after the list is gone; the guard is then null and nothing is deleted.
    QVXDeleteConfirmation::ask(window(), m_deleteMessageKey, [guard = QPointer<QVXListView>(this), entries] {
        if (guard)
            guard->m_deleteEntries(entries);
    });
}

void QVXListView::onToggleStatus()
{
    QVariantList entries;
    for (const EntryHandle &entry : selectedEntries())
        entries.append(QVariant::fromValue(entry));
    if (entries.isEmpty())
        return;
    m_manager.toggleStatus(entries);
    saveChanges();
}

// --- Entries

int QVXListView::newItems() const
{
    return m_count->newItems();
}

bool QVXListView::hasSelection() const
{
    return m_table->selectionModel()->hasSelection();
}

// selectedRows() gives no dependable order, so the rows are sorted to answer the entries from top
// to bottom as shown.
QList<EntryHandle> QVXListView::selectedEntries() const
{
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<EntryHandle> entries;
    for (const QModelIndex &row : rows)
        entries.append(m_list->handleAt(row.row()));
    return entries;
}

QList<EntryHandle> QVXListView::shownEntries() const
{
    QList<EntryHandle> entries;
    const int rows = m_list->rowCount();
    entries.reserve(rows);
    for (int row = 0; row < rows; ++row)
        entries.append(m_list->handleAt(row));
    return entries;
}

// Replaces the selection. Entries that are filtered out or no longer in the store are skipped; if
// none is left, the selection ends up empty.
void QVXListView::selectEntries(const QList<EntryHandle> &entries)
{
    QItemSelection selection;
    QModelIndex first;
    for (const EntryHandle &entry : entries) {
        const int row = m_list->rowOf(entry);
        if (row < 0)
            continue;
        const QModelIndex index = m_list->index(row, 0);
        if (!first.isValid())
            first = index;
        selection.select(index, index);
    }
    QItemSelectionModel *model = m_table->selectionModel();
    // NoUpdate keeps this step from touching the selection, which then changes in one go below.
    model->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Adds up the raw store values, not what presenters show. A value that is missing or not a number
// counts as 0: 60, none and 30 give 90.
qint64 QVXListView::sumOfShown(const QString &key) const
{
    const int column = m_store->column(key);
    qint64 sum = 0;
    const int rows = m_list->rowCount();
    for (int row = 0; row < rows; ++row)
        sum += m_store->data(m_list->mapToSource(m_list->index(row, column)), Qt::EditRole).toLongLong();
    return sum;
}

qint64 QVXListView::sumOfSelected(const QString &key) const
{
    const int column = m_store->column(key);
    qint64 sum = 0;
    // selectedRows() gives indexes of column 0, so each row is looked up again in the key's
    // column.
    for (const QModelIndex &row : m_table->selectionModel()->selectedRows())
        sum += m_store->data(m_list->mapToSource(m_list->index(row.row(), column)), Qt::EditRole).toLongLong();
    return sum;
}

// --- Quick Look

bool QVXListView::quickLookAvailable() const
{
    return FilePreviewer::shared().isAvailable();
}

// Both are needed: the previewer is shared, so it may be open for someone else, and it may have
// been closed since this list set the flag.
bool QVXListView::isPreviewOpen() const
{
    return m_previewing && FilePreviewer::shared().isOpen();
}

void QVXListView::openQuickLookPanel()
{
    if (!quickLookAvailable() || m_quickViewItems.isEmpty())
        return;
    QWidget *top = window();
    // winId() would create a native window where there is none yet, so 0 is passed then.
    const quint64 parent = top->windowHandle() ? quint64(top->winId()) : 0;
    FilePreviewer::shared().showFile(m_quickViewItems.constFirst(), parent);
    m_previewing = true;
}

void QVXListView::closeQuickLookPanel()
{
    if (!isPreviewOpen())
        return;
    FilePreviewer::shared().close();
    m_previewing = false;
}

// --- Files

QString QVXListView::fileOfEntry(const EntryHandle &) const
{
    // No file. With this answer dragData() has nothing to give, openSelectedFiles() beeps and
    // writeEntry() fails with QVXListViewErrorNoFile.
    return QString();
}

Result<QString> QVXListView::writeEntry(const EntryHandle &entry, const QString &destination)
{
    const Result<QString> written = QVXListFileCopy::copyOut(fileOfEntry(entry), destination);
    // Any valid unread value marks the entry as unread, whatever it holds; setting an invalid
    // QVariant clears the mark. Only a finished copy does so.
    if (written.ok() && m_manager.managedObjectContext().value(entry, ListEntryKey::unread).isValid()) {
        m_manager.managedObjectContext().setValue(entry, ListEntryKey::unread, QVariant());
        saveChanges();
    }
    return written;
}

// Files that are gone are left out; nullptr means nothing to drag. The caller gets the new object,
// and nothing here keeps it.
QMimeData *QVXListView::dragData(const QList<EntryHandle> &entries) const
{
    QList<QUrl> files;
    for (const EntryHandle &entry : entries) {
        const QString path = fileOfEntry(entry);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            files.append(QUrl::fromLocalFile(path));
    }
    if (files.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setUrls(files);
    return data;
}

// Goes through all selected entries whatever happens to one. Of three entries, one without a file
// beeps, one that fails to open adds its message, and one that opens loses its unread mark; one
// save and one box follow.
void QVXListView::openSelectedFiles()
{
    const std::shared_ptr<DesktopServices> desktop = DesktopServices::current();
    StoreContext &context = m_manager.managedObjectContext();
    QStringList failures;
    for (const EntryHandle &entry : selectedEntries()) {
        const QString path = fileOfEntry(entry);
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            desktop->beep();
            continue;
        }
        const VoidResult opened = desktop->openFile(path);
        if (!opened.ok()) {
            failures.append(opened.error().localizedDescription());
            continue;
        }
        if (context.value(entry, ListEntryKey::unread).isValid())
            context.setValue(entry, ListEntryKey::unread, QVariant());
    }
    saveChanges();
    if (!failures.isEmpty())
        showError(failures.join(QLatin1Char('\n')));
}

// Only names and callbacks are handed over; the copying happens when a callback receives its path.
// writeEntry() asks for the entry's file again then, so it copies from the path valid at that
// time.
void QVXListView::saveSelectedFiles(const QString &suffix, const QString &filterKey)
{
    QList<QVXSavePanels::File> files;
    for (const EntryHandle &entry : selectedEntries()) {
        const QString name = QFileInfo(fileOfEntry(entry)).fileName();
        files.append({name, [guard = QPointer<QVXListView>(this), entry](const QString &path) {
                          if (!guard)
                              return;
                          const Result<QString> written = guard->writeEntry(entry, path);
                          if (!written.ok()) {
                              guard->showError(written.error().localizedDescription());
                              guard->reportCopyFailure(written.error());
                          }
                      }});
    }
    QVXSavePanels::run(window(), suffix, Localized::string(filterKey), files);
}

// open() does not block, so the box deletes itself when closed. Plain text keeps a message with
// angle brackets from being read as markup.
void QVXListView::showError(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->open();
}

void QVXListView::saveChanges()
{
    m_manager.saveChanges();
}
