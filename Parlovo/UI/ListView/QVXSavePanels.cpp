/*
 * Shows save dialogs as a chain that never blocks: next takes the first file off the list, opens
 * its panel and calls itself with the rest once that panel finishes. Cancelling skips only that
 * one file. The chain ends when the list is empty or the window is gone.
 */
#include "Parlovo/UI/ListView/QVXSavePanels.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace QVXSavePanels {

namespace {

QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

void next(QPointer<QWidget> window, QString suffix, QString filter, QList<File> files)
{
    if (files.isEmpty() || !window)
        return;
    const File file = files.takeFirst();
    auto *dialog = new QFileDialog(window, QString(), startFolder(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(suffix);
    dialog->selectFile(file.proposedName);
    // The lambda keeps copies of file and of the shortened list, because next has returned long
    // before the user decides.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [=](int result) {
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            file.save(dialog->selectedFiles().constFirst());
        // The next panel once this one has gone.
        if (window)
            QTimer::singleShot(0, window.data(), [=] { next(window, suffix, filter, files); });
    });
    dialog->open();
}

} // namespace

void run(QWidget *window, const QString &suffix, const QString &filter, QList<File> files)
{
    next(window, suffix, filter, std::move(files));
}

} // namespace QVXSavePanels
