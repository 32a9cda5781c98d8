/*
 * Builds the warning with its three buttons and turns a click on one of them into the chosen
 * signal.
 */
#include "Library/TalvorenTools/PasswordPanels/QVXPasswordReminder.h"

#include "Platform/Localized.h"

#include <QPushButton>

QVXPasswordReminder::QVXPasswordReminder(QWidget *parent) : QMessageBox(parent)
{
    setIcon(QMessageBox::Warning);
    // Keeps Qt from guessing that a localized text is rich text.
    setTextFormat(Qt::PlainText);
    setText(Localized::string(QStringLiteral("RemindPasswordMessage")));
    setInformativeText(Localized::string(QStringLiteral("RemindPasswordInfo")));
    m_setPassword = addButton(Localized::string(QStringLiteral("SetPasswordButton")), QMessageBox::AcceptRole);
    m_cancel = addButton(Localized::string(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    m_enterPassword = addButton(Localized::string(QStringLiteral("EnterPasswordButton")), QMessageBox::ActionRole);
    // The cast holds because addButton with a text and a role returns a QPushButton.
    setDefaultButton(static_cast<QPushButton *>(m_setPassword));
    setEscapeButton(m_cancel);
    connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton *button) {
        // Compared by pointer, as buttons added with their own text have no standard button value.
        if (button == m_setPassword)
            emit chosen(Choice::SetPassword);
        else if (button == m_enterPassword)
            emit chosen(Choice::EnterPassword);
        else
            emit chosen(Choice::Cancel);
    });
}
