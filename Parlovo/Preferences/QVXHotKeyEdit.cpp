#include "Parlovo/Preferences/QVXHotKeyEdit.h"

#include <QKeyEvent>

namespace {

bool isPlain(const QKeyEvent &event, Qt::KeyboardModifiers allowed = Qt::NoModifier)
{
    return (event.modifiers() & ~(allowed | Qt::KeypadModifier)) == Qt::NoModifier;
}

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta: case Qt::Key_AltGr:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace

// Recordings are reported as they end, from the key press; the base class's
// editingFinished also comes at every loss of focus and is not listened to.
QVXHotKeyEdit::QVXHotKeyEdit(QWidget *parent) : QKeySequenceEdit(parent) {}

std::optional<QKeyCombination> QVXHotKeyEdit::combination() const
{
    const QKeySequence sequence = keySequence();
    if (sequence.isEmpty())
        return std::nullopt;
    return sequence[0];
}

void QVXHotKeyEdit::showCombination(std::optional<QKeyCombination> combination)
{
    if (this->combination() == combination)
        return;
    if (combination)
        setKeySequence(QKeySequence(*combination));
    else
        clear();
}

bool QVXHotKeyEdit::event(QEvent *event)
{
    // The base class records Tab and Shift+Tab, which would trap the keyboard here.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab && isPlain(*key)) || (key->key() == Qt::Key_Backtab && isPlain(*key, Qt::ShiftModifier))) {
            focusNextPrevChild(key->key() == Qt::Key_Tab);
            return true;
        }
    }
    // Escape must reach the window, which closes on it.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->ignore();
        return false;
    }
    return QKeySequenceEdit::event(event);
}

void QVXHotKeyEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && isPlain(*event)) {
        event->ignore();
        return;
    }
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && isPlain(*event)) {
        clear();
        emit combinationRecorded(std::nullopt);
        return;
    }
    QKeySequenceEdit::keyPressEvent(event);
    const QKeySequence recorded = keySequence();
    if (isModifierKey(event->key()) || recorded.isEmpty())
        return; // a combination still being held down
    // A hot key is one combination: the recording ends with the first, and the next key starts anew.
    setKeySequence(QKeySequence(recorded[0]));
    emit combinationRecorded(combination());
}
