/*
 * Builds a preference page and ties its fields and check boxes to the standard user defaults, one
 * key for each. The bindings made at the end of the constructor carry ordinary edits;
 * commitEditing() pushes out typed text that is still pending. The folder can also come from a
 * dialog, which writes both the field and the setting.
 */
#include "Parlovo/Preferences/QVXAdvancedPreferences.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeys.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Parlovo/Preferences/QVXPreferencesStyle.h"
#include "Parlovo/Preferences/QVXSettingsBinding.h"
#include "Parlovo/UI/QVXTemplateIcon.h"
#include "Platform/AddressBook/AddressBook.h"
#include "Platform/Localized.h"
#include "Platform/UserDefaults.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QString text(const char *key) { return Localized::string(QString::fromLatin1(key)); }

} // namespace

QVXAdvancedPreferences::QVXAdvancedPreferences(QWidget *parent)
    : QVXPreferencePane(text("PrefsAdvancedTitle"),
                        QVXTemplateIcon::themed(QStringLiteral("preferences-other"), QStringLiteral("PrefsAdvancedTemplate")),
                        parent)
    , m_defaults(UserDefaults::standard())
{
    // The pattern set below also matches an empty text, so the host can be cleared, and it refuses
    // anything longer than 253 characters.
    m_host = new QLineEdit(this);
    // A host name or an address: no blanks or control characters.
    m_host->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\s\\x00-\\x1f\\x7f]{0,253}")), m_host));
    m_host->setPlaceholderText(text("PrefsBoxHostPlaceholder"));
    m_dontUseStorage = new QCheckBox(text("PrefsDontUseStorage"), this);
    m_trayOnly = new QCheckBox(text("PrefsTrayOnly"), this);
    m_cupsDebugLogging = new QCheckBox(text("PrefsCupsDebugLogging"), this);
    m_addressBookFolder = new QLineEdit(this);
    // The placeholder shows the same default folder at which the dialog starts while this field is
    // empty.
    m_addressBookFolder->setPlaceholderText(AddressBook::defaultFolder());
    m_chooseFolder = new QPushButton(text("PrefsChooseFolder"), this);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_addressBookFolder, 1);
    folderRow->addWidget(m_chooseFolder);

    auto *form = new QFormLayout;
    form->addRow(text("PrefsBoxHost"), m_host);
    // The empty label puts the box in the field column, so it reads as part of the row above.
    form->addRow(QString(), m_dontUseStorage);
    form->addRow(text("PrefsApplication"), m_trayOnly);
    form->addRow(QString(), QVXPreferencesStyle::noteLabel(this, text("PrefsTrayOnlyNote")));
    form->addRow(text("PrefsPrinting"), m_cupsDebugLogging);
    form->addRow(text("PrefsAddressBookFolder"), folderRow);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);

    using namespace QVXSettingsBinding;
    // The returned subscriptions are kept as long as the page. Being the last member they are
    // destroyed first, while m_defaults and the child widgets they refer to still exist.
    m_subscriptions.push_back(bindLineEdit(*m_host, m_defaults, QVXFritzHostNameKey));
    m_subscriptions.push_back(bindCheckBox(*m_dontUseStorage, m_defaults, QVXUDDontUseStorage));
    m_subscriptions.push_back(bindCheckBox(*m_trayOnly, m_defaults, HideDockIconKey));
    m_subscriptions.push_back(bindCheckBox(*m_cupsDebugLogging, m_defaults, QVXCUPSDebugLoggingKey));
    m_subscriptions.push_back(bindLineEdit(*m_addressBookFolder, m_defaults, QVXAddressBookFolder));
    connect(m_chooseFolder, &QPushButton::clicked, this, &QVXAdvancedPreferences::chooseAddressBookFolder);
}

QVXAdvancedPreferences::~QVXAdvancedPreferences() = default;

void QVXAdvancedPreferences::commitEditing()
{
    // editingFinished writes what was typed.
    for (QLineEdit *edit : {m_host, m_addressBookFolder}) {
        // isModified() tells typed text from text set by code, since setText() resets it. An
        // untouched field therefore writes nothing.
        if (edit->isModified())
            emit edit->editingFinished();
    }
}

void QVXAdvancedPreferences::chooseAddressBookFolder()
{
    // One dialog at a time. WA_DeleteOnClose deletes it on closing, which clears the guarded
    // pointer and lets the next click open a new one.
    if (m_folderDialog)
        return;
    const QString current = m_addressBookFolder->text().isEmpty() ? AddressBook::defaultFolder() : m_addressBookFolder->text();
    auto *dialog = new QFileDialog(window(), text("PrefsChooseAddressBookFolder"), current);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // fileSelected comes only when a folder is accepted; cancelling leaves field and setting as
    // they were.
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &folder) {
        m_addressBookFolder->setText(folder);
        // setText() does not emit editingFinished, so the chosen folder is stored explicitly.
        QVXSettingsBinding::store(*m_defaults, QVXAddressBookFolder, folder);
    });
    m_folderDialog = dialog;
    // open() returns at once, so the result arrives through the connection above, not here.
    dialog->open();
}

QFileDialog *QVXAdvancedPreferences::folderDialog() const
{
    return m_folderDialog;
}
