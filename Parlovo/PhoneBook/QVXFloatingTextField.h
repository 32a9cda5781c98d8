#pragma once

#include <QLineEdit>
#include <QStringList>

#include <functional>

class QCompleter;
class QStringListModel;

// A name field that reads like a label until it is edited, then floats above
// its surroundings as a card with a soft shadow, painted from the palette (the
// card in the base colour, its border in the mid colour). Its margins leave
// room for the shadow, 10 px on every side.
//
// With auto-completion on it offers completions as the user types: after each
// edit with the caret at the end of the text it asks its provider for the
// completions of the whole text and shows them in its completer's popup.
class QVXFloatingTextField : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int FloatMargin = 10;

    explicit QVXFloatingTextField(QWidget *parent = nullptr);

    bool isAutoComplete() const { return m_autoComplete; }
    void setAutoComplete(bool autoComplete);
    using CompletionProvider = std::function<QStringList(const QString &text)>;
    void setCompletionProvider(CompletionProvider provider) { m_provider = std::move(provider); }
    QCompleter *nameCompleter() const { return m_completer; }

    // A thin grey line around the card while editing.
    bool isEditingBordered() const { return m_editingBordered; }
    void setEditingBordered(bool bordered);
    // Edited: the field has the keyboard focus.
    bool isEditing() const { return hasFocus(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void offerCompletions();

    bool m_autoComplete = false;
    bool m_editingBordered = true;
    // A completion is being put in: it is the user's edit, but no typing.
    bool m_choosing = false;
    CompletionProvider m_provider;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_completions = nullptr;
};
