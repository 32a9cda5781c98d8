#pragma once

#include "Parlovo/UI/ListView/QVXListView.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QMenu;
class QWidget;

// What the main window asks of the list it shows (the active list): the calls,
// the messages, the faxes and the phone-book editor each answer through one of
// these. Menu items and the gear reach the list only through it.
class QVXMainWindowList : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // "CallsList", "TAMMessages", "Faxes" or "PhoneBook".
    virtual QString contentViewID() const = 0;
    // What the window's content area shows for the list.
    virtual QWidget *view() const = 0;
    // The widget that holds the keyboard focus in the list (its table).
    virtual QWidget *focusView() const = 0;

    virtual bool supports(QVXListAction action) const = 0;
    // The list's own validation: supported, and a selection where the action needs one.
    virtual bool validate(QVXListAction action) const = 0;
    virtual void perform(QVXListAction action) = 0;
    virtual QAction *action(QVXListAction action) const = 0;

    virtual void filterContentWithID(int identifier) = 0;
    virtual bool searchable() const { return true; }
    virtual void onSearch(const QString &text) { Q_UNUSED(text); }
    virtual QMenu *contextMenu() const = 0;
    virtual int newItems() const { return 0; }
    virtual bool hasSelection() const = 0;

    // Calls and messages show the summed duration of their entries.
    virtual bool showsDuration() const { return false; }
    virtual qint64 durationOfShown() const { return 0; }
    virtual qint64 durationOfSelected() const { return 0; }

    // A preview the list opened and that is still open.
    virtual bool isPreviewOpen() const { return false; }
    virtual void closePreview() {}

    // Keys the list binds to actions of its own; the window leaves them to it while it is shown.
    virtual QList<QKeySequence> ownShortcuts() const { return {}; }

    // The editor works only while it is shown in an active window.
    virtual void activate() {}
    virtual void deactivate() {}

signals:
    // The selection, the rows shown or their values changed.
    void contentChanged();
    void newItemsChanged();
};

// One of the lists built on the list base, as the main window asks it.
class QVXListViewEntry final : public QVXMainWindowList
{
    Q_OBJECT

public:
    QVXListViewEntry(QString contentViewID, QVXListView *list, bool showsDuration, QObject *parent = nullptr);

    QVXListView *list() const { return m_list; }

    QString contentViewID() const override { return m_contentViewID; }
    QWidget *view() const override;
    QWidget *focusView() const override;
    bool supports(QVXListAction action) const override { return m_list->supports(action); }
    bool validate(QVXListAction action) const override { return m_list->validate(action); }
    void perform(QVXListAction action) override { m_list->perform(action); }
    QAction *action(QVXListAction action) const override { return m_list->action(action); }
    void filterContentWithID(int identifier) override { m_list->filterContentWithID(identifier); }
    void onSearch(const QString &text) override { m_list->onSearch(text); }
    QMenu *contextMenu() const override { return m_list->contextMenu(); }
    int newItems() const override { return m_list->newItems(); }
    bool hasSelection() const override { return m_list->hasSelection(); }
    bool showsDuration() const override { return m_showsDuration; }
    qint64 durationOfShown() const override;
    qint64 durationOfSelected() const override;
    bool isPreviewOpen() const override { return m_list->isPreviewOpen(); }
    void closePreview() override { m_list->closeQuickLookPanel(); }

private:
    QString m_contentViewID;
    QVXListView *m_list;
    bool m_showsDuration;
};
