#pragma once

#include <QString>

#include <functional>

class QWidget;

// The setting that stops the lists from asking before they delete.
inline const QString QVXDeleteObjectConfirmationSuppressed = QStringLiteral("DeleteObjectConfirmationSuppressed");

// Asks, window-modal on `window`, whether to delete: the message of
// `messageKey`, "DeleteObjectsInfoText" as plain text, "Delete" as the default
// button, "Cancel", and a check box that suppresses the question from then on
// (ticked, it does so whichever button ends it). `confirmed` runs once the
// user chose "Delete", or at once when the question is suppressed. Never waits.
namespace QVXDeleteConfirmation {

void ask(QWidget *window, const QString &messageKey, std::function<void()> confirmed);

} // namespace QVXDeleteConfirmation
