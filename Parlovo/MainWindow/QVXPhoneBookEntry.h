#pragma once

#include "Parlovo/MainWindow/QVXMainWindowList.h"

class PhoneBookController;

// The phone-book editor as the main window asks it: no search of its own, no
// new items, and work only while it is shown in an active window.
class QVXPhoneBookEntry final : public QVXMainWindowList
{
    Q_OBJECT

public:
    explicit QVXPhoneBookEntry(PhoneBookController *editor, QObject *parent = nullptr);

    PhoneBookController *editor() const { return m_editor; }

    QString contentViewID() const override;
    QWidget *view() const override;
    QWidget *focusView() const override;
    bool supports(QVXListAction action) const override;
    bool validate(QVXListAction action) const override;
    void perform(QVXListAction action) override;
    QAction *action(QVXListAction action) const override;
    void filterContentWithID(int identifier) override;
    bool searchable() const override { return false; }
    QMenu *contextMenu() const override;
    bool hasSelection() const override;
    QList<QKeySequence> ownShortcuts() const override;
    void activate() override;
    void deactivate() override;

private:
    PhoneBookController *m_editor;
};
