/*
 * Calls the callback directly when the saved setting suppresses the question; otherwise it opens a
 * box and returns, leaving the answer to the finished handler.
 */
#include "Parlovo/UI/ListView/QVXDeleteConfirmation.h"

#include "Platform/Localized.h"
#include "Platform/UserDefaults.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace QVXDeleteConfirmation {

void ask(QWidget *window, const QString &messageKey, std::function<void()> confirmed)
{
    if (UserDefaults::standard()->boolValue(QVXDeleteObjectConfirmationSuppressed)) {
        confirmed();
        return;
    }
    auto *box = new QMessageBox(window);
    // No pointer to the box is kept after the return, so it deletes itself on closing.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(Localized::string(messageKey));
    box->setInformativeText(Localized::string(QStringLiteral("DeleteObjectsInfoText")));
    QPushButton *deleteButton = box->addButton(Localized::string(QStringLiteral("Delete")), QMessageBox::DestructiveRole);
    box->addButton(Localized::string(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(deleteButton);
    box->setCheckBox(new QCheckBox(Localized::string(QStringLiteral("DeleteObjectSuppress")), box));
    // The callback is stored until the box ends, so what it refers to must live that long. The
    // setting is saved before the callback runs, and closing the box without "Delete" does not
    // call it.
    QObject::connect(box, &QMessageBox::finished, box, [box, deleteButton, confirmed = std::move(confirmed)] {
        if (box->checkBox()->isChecked())
            UserDefaults::standard()->setValue(QVXDeleteObjectConfirmationSuppressed, true);
        if (box->clickedButton() == deleteButton)
            confirmed();
    });
    box->open();
}

} // namespace QVXDeleteConfirmation
