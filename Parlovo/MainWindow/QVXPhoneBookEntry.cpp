/*
 * Passes the main window's requests on to the phone-book editor, which does the work and holds the
 * state; the adapter keeps a pointer to it. Focus and selection are answered from the editor's
 * table.
 */
#include "Parlovo/MainWindow/QVXPhoneBookEntry.h"

#include "Parlovo/MainWindow/QVXSourceTreeKeys.h"
#include "Parlovo/PhoneBook/PhoneBookController.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QTableView>

QVXPhoneBookEntry::QVXPhoneBookEntry(PhoneBookController *editor, QObject *parent)
    : QVXMainWindowList(parent)
    , m_editor(editor)
{
    // This binds to the selection model the table has at this moment. Setting another model on the
    // table gives it a new selection model that this connection would not follow, so the table
    // needs its model before the entry is made.
    connect(editor->table()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QVXMainWindowList::contentChanged);
}

QString QVXPhoneBookEntry::contentViewID() const
{
    return QVXContentPhoneBook;
}

QWidget *QVXPhoneBookEntry::view() const
{
    return m_editor;
}

QWidget *QVXPhoneBookEntry::focusView() const
{
    return m_editor->table();
}

bool QVXPhoneBookEntry::supports(QVXListAction action) const
{
    return m_editor->supports(action);
}

bool QVXPhoneBookEntry::validate(QVXListAction action) const
{
    return m_editor->validate(action);
}

void QVXPhoneBookEntry::perform(QVXListAction action)
{
    m_editor->perform(action);
}

QAction *QVXPhoneBookEntry::action(QVXListAction action) const
{
    return m_editor->action(action);
}

void QVXPhoneBookEntry::filterContentWithID(int identifier)
{
    m_editor->filterContentWithID(identifier);
}

QMenu *QVXPhoneBookEntry::contextMenu() const
{
    return m_editor->contextMenu();
}

bool QVXPhoneBookEntry::hasSelection() const
{
    return m_editor->table()->selectionModel()->hasSelection();
}

QList<QKeySequence> QVXPhoneBookEntry::ownShortcuts() const
{
    // Collected afresh at each call, so a shortcut changed later is seen; actions without a key
    // are left out.
    QList<QKeySequence> keys;
    for (const QAction *action : m_editor->editorActions()) {
        if (!action->shortcut().isEmpty())
            keys.append(action->shortcut());
    }
    return keys;
}

void QVXPhoneBookEntry::activate()
{
    m_editor->activate();
}

void QVXPhoneBookEntry::deactivate()
{
    m_editor->deactivate();
}
