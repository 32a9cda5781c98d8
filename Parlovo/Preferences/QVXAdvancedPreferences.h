#pragma once

#include "Parlovo/Preferences/QVXPreferencePane.h"
#include "Platform/Subscription.h"

#include <QPointer>

#include <memory>
#include <vector>

class QCheckBox;
class QFileDialog;
class QLineEdit;
class QPushButton;
class UserDefaults;

// Settings no other page holds: the box's address, leaving its storage alone,
// running in the tray only, the printing system's debug logging, and the
// folder of the address book.
class QVXAdvancedPreferences : public QVXPreferencePane
{
    Q_OBJECT

public:
    explicit QVXAdvancedPreferences(QWidget *parent = nullptr);
    ~QVXAdvancedPreferences() override;

    void commitEditing() override;

    QLineEdit *hostEdit() const { return m_host; }
    QCheckBox *dontUseStorageBox() const { return m_dontUseStorage; }
    QCheckBox *trayOnlyBox() const { return m_trayOnly; }
    QCheckBox *cupsDebugLoggingBox() const { return m_cupsDebugLogging; }
    QLineEdit *addressBookFolderEdit() const { return m_addressBookFolder; }
    QPushButton *chooseAddressBookFolderButton() const { return m_chooseFolder; }
    QFileDialog *folderDialog() const;

private:
    void chooseAddressBookFolder();

    std::shared_ptr<UserDefaults> m_defaults;
    QLineEdit *m_host = nullptr;
    QCheckBox *m_dontUseStorage = nullptr;
    QCheckBox *m_trayOnly = nullptr;
    QCheckBox *m_cupsDebugLogging = nullptr;
    QLineEdit *m_addressBookFolder = nullptr;
    QPushButton *m_chooseFolder = nullptr;
    QPointer<QFileDialog> m_folderDialog;
    std::vector<Subscription> m_subscriptions;
};
