#pragma once

#include "Parlovo/Store/EntryHandle.h"
#include "Parlovo/Store/StoreEntity.h"
#include "Parlovo/UI/ListView/QVXListProxyModel.h"
#include "Parlovo/UI/QVXDateFormatter.h"
#include "Platform/Result.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QVXCountProxyModel;
class QVXFritzDataManager;
class QVXQLTableView;
class StoreTableModel;

// What a list can be asked to do, by its context menu, the keyboard or the window.
enum class QVXListAction {
    Refresh,
    Delete,
    ToggleStatus,
    Preview,
    OpenDocument,
    Save,
    PrintDocument,
    PlayMessage,
    StopMessage,
    TogglePlay,
    PlayNext,
    PlayPrevious,
};

inline size_t qHash(QVXListAction action, size_t seed = 0)
{
    return ::qHash(int(action), seed);
}

// The base of the lists of calls, messages and faxes: a table of the entries
// of one entity of the store, filtered by the item the window's source list
// chose (filterContentWithID) and by the search field (onSearch), and sorted;
// the entries that count as new, for badges (newItems); confirmed deleting,
// toggling the unread mark, and for lists of files opening, saving, dragging
// and previewing them. The actions work on the entries selected when they are
// asked for. Main thread only.
class QVXListView : public QWidget
{
    Q_OBJECT

public:
    ~QVXListView() override;

    QVXFritzDataManager &dataManager() const { return m_manager; }
    QVXQLTableView *tableView() const { return m_table; }
    QVXListProxyModel *listModel() const { return m_list; }
    QVXCountProxyModel *countModel() const { return m_count; }
    QMenu *contextMenu() const { return m_contextMenu; }

    // --- What the window asks
    virtual bool supports(QVXListAction action) const;
    // Supported, and for the actions that work on the selection, with a selection.
    virtual bool validate(QVXListAction action) const;
    // The action of the context menu (enabled as validate says); null when not supported.
    QAction *action(QVXListAction action) const;
    // Does what the action stands for, when validate allows it.
    void perform(QVXListAction action);

    // The source-list item's filter of this list.
    virtual void filterContentWithID(int identifier) = 0;
    // The search field's text: blanks and tabs trimmed, split at white space;
    // every word must match. An empty text drops the search.
    void onSearch(const QString &text);

    virtual void onRefresh() = 0;
    void onDelete();
    void onToggleStatus();
    virtual void onSave() {}
    virtual void onPreview() {}

    // The entries that count as new; newItemsChanged follows every change of them.
    int newItems() const;
    bool hasSelection() const;
    // The entries selected / shown, in the order shown.
    QList<EntryHandle> selectedEntries() const;
    QList<EntryHandle> shownEntries() const;
    void selectEntries(const QList<EntryHandle> &entries);
    // The sum of a number attribute over the entries shown / selected.
    qint64 sumOfShown(const QString &key) const;
    qint64 sumOfSelected(const QString &key) const;

    // --- Quick Look (the desktop's previewer, where there is one)
    bool quickLookAvailable() const;
    // This list showed a preview that is still open.
    bool isPreviewOpen() const;
    // Shows the first of quickViewItems; nothing without a previewer or items.
    void openQuickLookPanel();
    void closeQuickLookPanel();
    QStringList quickViewItems() const { return m_quickViewItems; }

    // --- Files of entries (lists whose entries are files)
    // The entry's file; empty when it has none.
    virtual QString fileOfEntry(const EntryHandle &entry) const;
    // Copies the entry's file out (QVXListFileCopy) and clears its unread mark.
    Result<QString> writeEntry(const EntryHandle &entry, const QString &destination);
    // What a drag of these entries carries: their files, as file URLs.
    QMimeData *dragData(const QList<EntryHandle> &entries) const;

    // A short text under the table (a playback problem); empty hides it.
    QString statusText() const;

signals:
    void newItemsChanged(int newItems);
    void selectedEntriesChanged();
    // The entries shown, or their values, changed.
    void shownEntriesChanged();
    void statusTextChanged(const QString &text);

protected:
    QVXListView(QVXFritzDataManager &manager, StoreEntity entity, QWidget *parent = nullptr);

    // --- What each list sets up
    void setListTypeFilter(QVXListPredicate filter);
    void setSearchKeys(const QStringList &keys);
    void setSortDescriptors(const QList<QVXSortDescriptor> &descriptors);
    // The columns shown, in order: attribute (or "displayName"), title key and
    // width; a presenter turns the value into what the cell shows.
    struct Column
    {
        QString key;
        QString titleKey;
        int width = 0; // 0: the header's choice
        QVXListProxyModel::Presenter presenter = {};
    };
    void setColumns(const QList<Column> &columns);
    // Presenters of the columns several lists show: a date named by near days,
    // a duration as "hh:mm:ss" (aligned right), a value as it stands.
    QVXListProxyModel::Presenter datePresenter() const;
    static QVXListProxyModel::Presenter durationPresenter();
    static QVXListProxyModel::Presenter plainPresenter();
    // The deletion: the message key and what deletes the entries.
    void setDeletion(const QString &messageKey, std::function<void(const QList<EntryHandle> &)> deleteEntries);
    // The context menu's actions, in order.
    void setMenuActions(const QList<QVXListAction> &actions);
    QAction *addAction(QVXListAction action, const QString &titleKey);
    // Rows are dragged out as files (fileOfEntry).
    void setDragsFiles(bool drags);
    void setStatusText(const QString &text);

    // --- Shared work of the lists of files
    // Opens each selected entry's file in its default application: a missing
    // file beeps, a failure is shown; only an opened entry loses its unread mark.
    void openSelectedFiles();
    // Save panels for the selected entries, one after the other.
    void saveSelectedFiles(const QString &suffix, const QString &filterKey);
    // A message for the user, window-modal.
    void showError(const QString &text);
    // Writes the store's changes when there are some.
    void saveChanges();
    void setQuickViewItems(const QStringList &paths) { m_quickViewItems = paths; }

    // Carries out an action validate allowed; lists add theirs.
    virtual void performAction(QVXListAction action);
    // A copy-out failed (after it was shown).
    virtual void reportCopyFailure(const QVXError &error) { Q_UNUSED(error); }
    // Whether the action works on the selection (validate needs one).
    static bool needsSelection(QVXListAction action);
    void updateActions();

private:
    void showContextMenu(const QPoint &globalPosition);

    QVXFritzDataManager &m_manager;
    StoreTableModel *m_store;
    QVXListProxyModel *m_list;
    QVXCountProxyModel *m_count;
    QVXQLTableView *m_table;
    QLabel *m_status;
    QMenu *m_contextMenu;
    QHash<QVXListAction, QAction *> m_actions;
    QString m_deleteMessageKey;
    std::function<void(const QList<EntryHandle> &)> m_deleteEntries;
    QStringList m_quickViewItems;
    bool m_previewing = false;
    QVXDateFormatter m_dates;
};
