#pragma once

#include <QKeyCombination>
#include <QKeySequenceEdit>

#include <optional>

// Records one key combination. The keyboard still works around it: Tab and
// Shift+Tab move on, Escape goes to the window, and Backspace or Delete empty
// it. A recording ends with its first combination.
class QVXHotKeyEdit : public QKeySequenceEdit
{
    Q_OBJECT

public:
    explicit QVXHotKeyEdit(QWidget *parent = nullptr);

    std::optional<QKeyCombination> combination() const;
    // Shows the combination (none: empty) without announcing a recording.
    void showCombination(std::optional<QKeyCombination> combination);

signals:
    // The user recorded a combination, or emptied the field (nothing).
    void combinationRecorded(std::optional<QKeyCombination> combination);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
