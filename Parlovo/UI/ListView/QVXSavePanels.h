#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// Save panels for several files, one after the other: each a window-modal file
// chooser on `window` proposing the file's name, with the files of one type;
// each accepted choice hands its path to the file's `save` before the next
// panel opens. Never waits.
namespace QVXSavePanels {

struct File
{
    QString proposedName;
    std::function<void(const QString &path)> save;
};

// `suffix` without its dot ("wav"); `filter` as QFileDialog takes it ("WAV (*.wav)").
void run(QWidget *window, const QString &suffix, const QString &filter, QList<File> files);

} // namespace QVXSavePanels
