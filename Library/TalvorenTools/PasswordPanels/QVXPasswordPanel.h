#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// One of the two small panels that ask for a password: the box's (web
// interface and TR-064) or its storage's (FTP). A hidden text field, the
// choice to keep the password in the keyring and, on the storage panel, the
// choice not to use the storage at all. OK confirms, Cancel (or closing the
// window) cancels; what follows is the caller's.
class QVXPasswordPanel : public QDialog
{
    Q_OBJECT

public:
    enum class Kind { BoxPassword, StoragePassword };

    QVXPasswordPanel(Kind kind, const QString &boxName, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString password() const;
    bool storeInKeychain() const;
    void setStoreInKeychain(bool store);
    // Storage panel only; false on the box panel.
    bool dontUseStorage() const;
    void setDontUseStorage(bool dontUse);

    QLineEdit *passwordField() const { return m_password; }
    QCheckBox *storeInKeychainBox() const { return m_storeInKeychain; }
    QCheckBox *dontUseStorageBox() const { return m_dontUseStorage; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void confirmed(QVXPasswordPanel *panel);
    void cancelled(QVXPasswordPanel *panel);

private:
    Kind m_kind;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_storeInKeychain = nullptr;
    QCheckBox *m_dontUseStorage = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
