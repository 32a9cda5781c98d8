#pragma once

#include "Platform/AddressBook/AddressBookPerson.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

#include <optional>

class QCompleter;
class QLineEdit;
class QMenu;
class QStringListModel;

// The person token drawn as a rounded chip; a click opens its menu of numbers.
class QVXTokenChip final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit QVXTokenChip(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The dial panel's field for whom to call: one typed text, or one person of the
// address book with one of his numbers (a chip). Typing after or over the chip
// replaces it, Backspace removes it; the chip's menu (another number of the
// person) opens by a click, Alt+Down, the Menu key or Shift+F10. Completions of
// names come from the address book while typing; a text that is exactly a
// person's name, with or without " (label)", becomes that person's chip.
class QVXSingleTokenField : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text)

public:
    explicit QVXSingleTokenField(QWidget *parent = nullptr);

    // None (an invalid QVariant), a text, or a person token (QVXDialTokens).
    QVariant token() const;
    // Shows the token; a person token needs its person for the chip's menu (looked up
    // in the address book when not given; unknown, the chip has no menu).
    void setToken(const QVariant &token, const std::optional<AddressBookPerson> &person = std::nullopt);
    bool hasPersonToken() const { return m_person.has_value() && m_personToken.has_value(); }
    std::optional<AddressBookPerson> person() const { return m_person; }

    // What the field shows: the chip's text or the typed text.
    QString text() const;
    // Turns the typed text into a person token where it names one.
    void commitEditing();
    // Opens the chip's menu; false without a chip or numbers.
    bool openTokenMenu();

    QLineEdit *lineEdit() const { return m_edit; }
    QCompleter *completer() const { return m_completer; }
    QVXTokenChip *chip() const { return m_chip; }
    // The chip's menu of the person's numbers.
    QMenu *tokenMenu() const { return m_menu; }

    // Shown while the field is empty and holds no chip.
    void setPlaceholderText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user changed the token (typing, a completion, the chip's menu, removing it).
    void tokenEdited(const QVariant &token);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showPerson(const QVariantMap &token, const AddressBookPerson &person);
    void clearPerson();
    void textEdited(const QString &text);
    void completionChosen(const QString &completion);
    void updateCompletions(const QString &text);

    QVXTokenChip *m_chip = nullptr;
    QLineEdit *m_edit = nullptr;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_completions = nullptr;
    QMenu *m_menu = nullptr;
    std::optional<QVariantMap> m_personToken;
    std::optional<AddressBookPerson> m_person;
    QString m_placeholder;
};
