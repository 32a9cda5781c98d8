#pragma once

#include "Parlovo/Preferences/QVXMonitorActionSettings.h"
#include "Parlovo/Preferences/QVXPreferencePane.h"
#include "Platform/Subscription.h"

#include <QPointer>

#include <memory>
#include <vector>

class QCheckBox;
class QFileDialog;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
class QPushButton;
class QVXCheckList;
class QVXFritzBox;
class QVXMonitorActionImport;
class UserDefaults;

// The call scripts' page: the scripts the call monitor runs, each switched on
// or off and kept from calls by direction, own number and extension; adding
// scripts to the user's script folder, opening one in the editor, deleting one.
class QVXMonitorActionsPreferences : public QVXPreferencePane
{
    Q_OBJECT

public:
    explicit QVXMonitorActionsPreferences(QVXPreferencesApplication &application, QWidget *parent = nullptr);
    ~QVXMonitorActionsPreferences() override;

    void paneDidActivate() override;
    void becomeKeyPane() override;

    // The scripts listed now, in the monitor's order.
    const QList<QVXMonitorAction> &actions() const { return m_actions; }
    void selectAction(const QString &path);

    // Opens the window-modal file chooser; the chosen files are added.
    void addAction();
    // Adds the files as the file chooser would.
    QVXMonitorActionImport *addFiles(const QStringList &files);
    void editAction();
    // Asks first, in a sheet.
    void deleteAction();

    QListWidget *actionList() const { return m_list; }
    QLabel *monitorNote() const { return m_monitorNote; }
    QCheckBox *ignoreInboundBox() const { return m_ignoreInbound; }
    QCheckBox *ignoreOutboundBox() const { return m_ignoreOutbound; }
    QVXCheckList *numbersList() const { return m_numbers; }
    QVXCheckList *extensionsList() const { return m_extensions; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *editButton() const { return m_edit; }
    QPushButton *deleteButton() const { return m_delete; }
    QLabel *problem() const { return m_problem; }
    QFileDialog *fileDialog() const;
    QMessageBox *deleteQuestion() const;
    QVXMonitorActionImport *import() const;

private:
    void rebuild();
    void scheduleRebuild();
    void showDetails();
    QVXMonitorAction *currentAction();
    void changeCurrent(const std::function<void(QVXMonitorAction &)> &change);
    void removeScript(const QString &path);

    QVXPreferencesApplication &m_application;
    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<QVXFritzBox> m_box;
    QList<QVXMonitorAction> m_actions;
    bool m_filling = false;
    bool m_rebuildScheduled = false;

    QLabel *m_monitorNote = nullptr;
    QListWidget *m_list = nullptr;
    QCheckBox *m_ignoreInbound = nullptr;
    QCheckBox *m_ignoreOutbound = nullptr;
    QVXCheckList *m_numbers = nullptr;
    QVXCheckList *m_extensions = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_delete = nullptr;
    QLabel *m_problem = nullptr;
    QPointer<QFileDialog> m_fileDialog;
    QPointer<QMessageBox> m_deleteQuestion;
    QPointer<QVXMonitorActionImport> m_import;
    std::vector<Subscription> m_subscriptions;
};
