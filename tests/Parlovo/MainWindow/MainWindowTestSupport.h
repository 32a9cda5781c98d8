/*
 * Stands in for a real list so that a test can see what the main window asks of it. Calls from the
 * window are logged in the order they come, as text in events or as actions in performed, while
 * its questions are answered from the constructor's values and from flags the test sets. Closing
 * the preview also clears its flag, so the window sees the new state when it asks again.
 */
#pragma once

#include "Parlovo/MainWindow/QVXMainWindowList.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

// A list of the main window that records what the window asks of it: the
// phone-book editor's part (activation, no search) or a list whose new items
// the test sets.
class RecordingList final : public QVXMainWindowList
{
    Q_OBJECT

public:
    explicit RecordingList(QString contentViewID, bool searchable = true)
        : m_contentViewID(std::move(contentViewID))
        , m_searchable(searchable)
        , m_view(new QWidget)
        , m_menu(new QMenu(m_view))
        , m_delete(new QAction(QStringLiteral("Delete"), m_view))
    {
        // The Delete shortcut below works only while the view or one of its children has the
        // focus, so the view must be able to take it.
        m_view->setFocusPolicy(Qt::StrongFocus);
        m_menu->addAction(QStringLiteral("Recorded"));
        // As the editor binds its keys.
        m_delete->setShortcut(QKeySequence::Delete);
        m_delete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_view->addAction(m_delete);
        // Logged apart from performed, so a test can tell the view's own Delete key from a Delete
        // that the window passes to perform().
        connect(m_delete, &QAction::triggered, this, [this] { events.append(QStringLiteral("own delete")); });
    }

    QString contentViewID() const override { return m_contentViewID; }
    QWidget *view() const override { return m_view; }
    QWidget *focusView() const override { return m_view; }
    bool supports(QVXListAction action) const override
    {
        return action == QVXListAction::Refresh || action == QVXListAction::Delete;
    }
    bool validate(QVXListAction action) const override
    {
        // Refresh is valid at any time, Delete only while the test has set a selection.
        return supports(action) && (action != QVXListAction::Delete || selection);
    }
    void perform(QVXListAction action) override { performed.append(action); }
    QAction *action(QVXListAction) const override { return nullptr; }
    void filterContentWithID(int identifier) override { events.append(QStringLiteral("filter %1").arg(identifier)); }
    bool searchable() const override { return m_searchable; }
    void onSearch(const QString &text) override { events.append(QStringLiteral("search '%1'").arg(text)); }
    QMenu *contextMenu() const override { return m_menu; }
    QList<QKeySequence> ownShortcuts() const override { return {m_delete->shortcut()}; }
    int newItems() const override { return m_newItems; }
    bool hasSelection() const override { return selection; }
    bool isPreviewOpen() const override { return previewOpen; }
    void closePreview() override
    {
        previewOpen = false;
        events.append(QStringLiteral("close preview"));
    }
    void activate() override { events.append(QStringLiteral("activate")); }
    void deactivate() override { events.append(QStringLiteral("deactivate")); }

    void setNewItems(int count)
    {
        // The count is stored before the signal goes out, so a slot that calls newItems() reads
        // the new value.
        m_newItems = count;
        emit newItemsChanged();
    }

    QStringList events;
    QList<QVXListAction> performed;
    bool selection = false;
    bool previewOpen = false;

private:
    QString m_contentViewID;
    bool m_searchable;
    // Declared before the menu and the action because members are initialised in this order and
    // both take the view as their parent.
    QWidget *m_view;
    QMenu *m_menu;
    QAction *m_delete;
    int m_newItems = 0;
};
