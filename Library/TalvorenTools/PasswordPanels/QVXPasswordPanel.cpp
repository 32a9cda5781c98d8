/*
 * Builds the password dialog for either kind and reports the user's decision through signals,
 * leaving the keyring and the storage untouched. The kind selects the texts and decides whether
 * the checkbox for doing without the storage exists; its pointer stays null on the box panel,
 * which the accessors allow for. Confirming leaves the dialog open, while cancelling closes it
 * first.
 */
#include "Library/TalvorenTools/PasswordPanels/QVXPasswordPanel.h"

#include "Platform/Localized.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QVXPasswordPanel::QVXPasswordPanel(Kind kind, const QString &boxName, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
{
    const bool box = kind == Kind::BoxPassword;
    setWindowTitle(Localized::string(box ? QStringLiteral("BoxPasswordPanelTitle")
                                         : QStringLiteral("StoragePasswordPanelTitle")));
    auto *message = new QLabel(
        Localized::format(box ? QStringLiteral("BoxPasswordPanelMessage") : QStringLiteral("StoragePasswordPanelMessage"),
                          {boxName}),
        this);
    // Plain text keeps a box name containing markup characters from being rendered as rich text.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);

    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);

    m_storeInKeychain = new QCheckBox(Localized::string(QStringLiteral("StorePasswordInKeyring")), this);
    m_storeInKeychain->setChecked(true);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(Localized::string(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(Localized::string(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(m_password);
    layout->addWidget(m_storeInKeychain);
    if (!box) {
        m_dontUseStorage = new QCheckBox(Localized::string(QStringLiteral("DontUseStorage")), this);
        layout->addWidget(m_dontUseStorage);
        // Ticking the box disables the password field but does not clear it, so password() still
        // returns what was typed. Setting the box from code has the same effect.
        connect(m_dontUseStorage, &QCheckBox::toggled, m_password, &QWidget::setDisabled);
    }
    layout->addWidget(buttons);

    // accept() is not called here, so the panel stays visible until the receiver of confirmed()
    // closes it and can still read its fields.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { emit confirmed(this); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Cancel, Escape and closing the window all reject.
    connect(this, &QDialog::rejected, this, [this] { emit cancelled(this); });
}

QString QVXPasswordPanel::password() const
{
    return m_password->text();
}

bool QVXPasswordPanel::storeInKeychain() const
{
    return m_storeInKeychain->isChecked();
}

void QVXPasswordPanel::setStoreInKeychain(bool store)
{
    m_storeInKeychain->setChecked(store);
}

bool QVXPasswordPanel::dontUseStorage() const
{
    return m_dontUseStorage && m_dontUseStorage->isChecked();
}

void QVXPasswordPanel::setDontUseStorage(bool dontUse)
{
    // Ignored on the box panel, which has no such checkbox.
    if (m_dontUseStorage)
        m_dontUseStorage->setChecked(dontUse);
}
