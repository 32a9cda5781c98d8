#pragma once

#include "Platform/AddressBook/AddressBookPerson.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantList>

class PhoneBookEditSession;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVXFloatingTextField;
class QVXStringFormatter;

// The small panel in which one phone-book entry is edited, beside its row:
// the name, the numbers with their speed dials and vanities, the "important"
// mark and, for a new entry while all phone books are shown, the phone book
// it goes to. Each field stands for one key path of the entry ("name",
// "work.phoneNumber", "home.speedDial", ...); what is typed is reported as the
// value it stands for. The address-book people matching the entry are shown,
// and a number field's menu (its button, or Alt+Down) offers the numbers of
// the one person that matches.
class PhoneBookEditBubble : public QFrame
{
    Q_OBJECT

public:
    struct Options
    {
        bool newFormat = true;
        // Named phone-book records to choose from; empty: no choice.
        QVariantList phonebooks;
    };

    PhoneBookEditBubble(const Options &options, QWidget *parent);

    // Fills the fields from the session's copy.
    void load(const PhoneBookEditSession &session);
    // The people matching the entry, and the numbers of the one person.
    void setLookups(const QList<AddressBookPerson> &persons, const QVariantList &numbers);
    // Speed dials and vanities belong to the box's first phone book only.
    void setCodesVisible(bool visible);
    bool codesVisible() const { return m_codesVisible; }
    void setChosenPhonebook(int idValue);

    // The field of exactly this key path; nullptr for none.
    QWidget *fieldForKeyPath(const QString &keyPath) const;
    // The field an error's key path points at: the first field (in the tab
    // order) whose key path ends with it, so "phoneNumber" finds a number.
    QWidget *fieldForError(const QString &keyPath) const;
    // The key paths of the fields, in the tab order.
    QStringList keyPaths() const { return m_keyPaths; }

    QVXFloatingTextField *nameField() const { return m_name; }
    QLineEdit *lineEdit(const QString &keyPath) const;
    QCheckBox *importantBox() const { return m_important; }
    QComboBox *phonebookChoice() const { return m_phonebooks; }
    QToolButton *numberMenuButton(const QString &slotName) const { return m_numberMenus.value(slotName); }
    QLabel *matchesLabel() const { return m_matches; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    // Every widget that takes the keyboard, in the tab order.
    QList<QWidget *> tabChain() const { return m_tabChain; }
    // Opens the numbers menu of the number field that has the focus.
    bool openNumberMenu(const QString &slotName);

signals:
    void valueEdited(const QString &keyPath, const QVariant &value);
    // A field ended editing (left, or Return).
    void fieldFinished();
    void phonebookChosen(int idValue);
    // A number of the matching person was chosen for a slot.
    void lookupNumberChosen(const QString &slotName, const QString &number);
    void saveRequested();
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *addTextField(const QString &keyPath, QVXStringFormatter *formatter, QLineEdit *edit);
    void fillNumberMenus();

    bool m_newFormat;
    bool m_codesVisible = true;
    QVXFloatingTextField *m_name = nullptr;
    QHash<QString, QLineEdit *> m_edits;
    QHash<QString, QVXStringFormatter *> m_formatters;
    QHash<QString, QToolButton *> m_numberMenus;
    QList<QWidget *> m_codeWidgets;
    QCheckBox *m_important = nullptr;
    QComboBox *m_phonebooks = nullptr;
    QLabel *m_matches = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QStringList m_keyPaths;
    QList<QWidget *> m_tabChain;
    QVariantList m_lookupNumbers;
};

// The validation error shown beside the field it concerns: its text on the
// palette's base colour, translucent, in a red frame. It takes no clicks.
class PhoneBookErrorBubble : public QFrame
{
    Q_OBJECT

public:
    explicit PhoneBookErrorBubble(QWidget *parent);
    void setText(const QString &text);
    QString text() const;

    static QColor borderColour() { return QColor(220, 30, 30); }
    static constexpr qreal BorderWidth = 1.5;
    static constexpr qreal BaseOpacity = 0.65;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_label;
};
