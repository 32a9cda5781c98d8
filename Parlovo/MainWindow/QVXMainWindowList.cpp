/*
 * Forwards the change signals of a list built on the list base to the signals the main window
 * listens to, and answers the window's questions about its widgets and durations.
 */
#include "Parlovo/MainWindow/QVXMainWindowList.h"

#include "Parlovo/Store/ListEntry.h"
#include "Parlovo/UI/ListView/QVXQLTableView.h"

QVXListViewEntry::QVXListViewEntry(QString contentViewID, QVXListView *list, bool showsDuration, QObject *parent)
    : QVXMainWindowList(parent)
    , m_contentViewID(std::move(contentViewID))
    , m_list(list)
    , m_showsDuration(showsDuration)
{
    connect(list, &QVXListView::selectedEntriesChanged, this, &QVXMainWindowList::contentChanged);
    connect(list, &QVXListView::shownEntriesChanged, this, &QVXMainWindowList::contentChanged);
    connect(list, &QVXListView::newItemsChanged, this, &QVXMainWindowList::newItemsChanged);
}

QWidget *QVXListViewEntry::view() const
{
    return m_list;
}

QWidget *QVXListViewEntry::focusView() const
{
    return m_list->tableView();
}

qint64 QVXListViewEntry::durationOfShown() const
{
    // An entry made without a duration answers 0 and leaves the rows unsummed, whatever they hold;
    // durationOfSelected() keeps the same rule.
    return m_showsDuration ? m_list->sumOfShown(ListEntryKey::duration) : 0;
}

qint64 QVXListViewEntry::durationOfSelected() const
{
    return m_showsDuration ? m_list->sumOfSelected(ListEntryKey::duration) : 0;
}
