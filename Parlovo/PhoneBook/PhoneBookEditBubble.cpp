/*
 * Builds the editing panel, fills it from a session and reports what the user does as signals,
 * without writing to the session itself. The constructor registers each text field and its
 * formatter under one key path, and loading, typing and error lookup all go through that
 * registration. Typed text passes through the formatter on its way out, and stored values pass
 * through it on their way in. Lookups from the address book arrive separately and refill the
 * number menus. A second, smaller bubble paints a validation message sized to its text.
 */
#include "Parlovo/PhoneBook/PhoneBookEditBubble.h"

#include "Library/TalvorenTools/AddressBook/ABPersonQVX.h"
#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "Parlovo/PhoneBook/PhoneBookContent.h"
#include "Parlovo/PhoneBook/PhoneBookEditSession.h"
#include "Parlovo/PhoneBook/PhoneBookEditorSupport.h"
#include "Parlovo/PhoneBook/PhoneBookFormatters.h"
#include "Parlovo/PhoneBook/PhoneBookValueTransformers.h"
#include "Parlovo/PhoneBook/QVXFloatingTextField.h"
#include "Parlovo/PhoneBook/QVXStringFormatter.h"
#include "Platform/Localized.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using PhoneBookEditorSupport::text;

namespace {

// The dot matters: fieldForError() uses it to match the last part of a path, so paths for slot
// fields are built here.
QString keyPath(const QString &slotName, const QString &key)
{
    return slotName + u'.' + key;
}

constexpr qreal CornerRadius = 5;

} // namespace

PhoneBookEditBubble::PhoneBookEditBubble(const Options &options, QWidget *parent)
    : QFrame(parent)
    , m_newFormat(options.newFormat)
{
    setObjectName(QStringLiteral("PhoneBookEditBubble"));
    setAccessibleName(text("PhoneBookBubbleTitle"));
    // paintEvent() draws the rounded background itself; a filled one would show in the corners
    // outside the curve.
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 10);
    layout->setSpacing(6);

    m_name = new QVXFloatingTextField(this);
    m_name->setAccessibleName(text("PhoneBookBubbleName"));
    m_name->setPlaceholderText(text("PhoneBookBubbleName"));
    QFont nameFont = m_name->font();
    nameFont.setBold(true);
    m_name->setFont(nameFont);
    m_name->setAutoComplete(true);
    m_name->setMinimumWidth(260);
    addTextField(QVXPhoneBookNameKey, PhoneBookFormatters::name(m_newFormat, this), m_name);
    layout->addWidget(m_name);

    m_matches = new QLabel(this);
    // Names from the address book are shown literally, even if they contain something that looks
    // like markup.
    m_matches->setTextFormat(Qt::PlainText);
    m_matches->hide();
    layout->addWidget(m_matches);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // The new format has three numbers per entry, the other a single one. The rows, fields and
    // menus below all follow from this list.
    const QStringList slotNames = m_newFormat
                                      ? QStringList{QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile, QVXPhoneBookLabelHome}
                                      : QStringList{QVXPhoneBookLabelSingleNumber};
    auto *numberHeader = new QLabel(text("PhoneBookBubbleNumber"), this);
    auto *codeHeader = new QLabel(text("PhoneBookBubbleSpeedDial"), this);
    auto *vanityHeader = new QLabel(text("PhoneBookBubbleVanity"), this);
    // The number header spans two columns, the field and its menu button. Row 0 holds the headers,
    // so the slot at index 0 goes to grid row 1.
    grid->addWidget(numberHeader, 0, 1, 1, 2);
    grid->addWidget(codeHeader, 0, 3);
    grid->addWidget(vanityHeader, 0, 4);
    m_codeWidgets << codeHeader << vanityHeader;

    // Fields are created row by row but visited column by column with Tab, so each column is
    // collected in a list of its own.
    QList<QWidget *> numbers, codes, vanities;
    for (int row = 0; row < slotNames.size(); ++row) {
        const QString &slotName = slotNames.at(row);
        const QString slotTitle = Localized::string(slotName);
        grid->addWidget(new QLabel(slotTitle, this), row + 1, 0, Qt::AlignRight);

        QLineEdit *number = addTextField(keyPath(slotName, QVXPhoneBookPhoneNumberKey), PhoneBookFormatters::phoneNumber(this),
                                         new QLineEdit(this));
        number->setAccessibleName(QStringLiteral("%1 %2").arg(slotTitle, text("PhoneBookBubbleNumber")));
        number->setMinimumWidth(150);
        grid->addWidget(number, row + 1, 1);
        numbers.append(number);

        auto *menuButton = new QToolButton(this);
        menuButton->setArrowType(Qt::DownArrow);
        menuButton->setAutoRaise(true);
        // Without focus of its own, the button leaves the keyboard in the field being edited, so a
        // click on it does not end that field's editing.
        menuButton->setFocusPolicy(Qt::NoFocus);
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setMenu(new QMenu(menuButton));
        menuButton->setAccessibleName(text("PhoneBookBubbleNumbersOf"));
        menuButton->setToolTip(text("PhoneBookBubbleNumbersOf"));
        // Stays disabled until fillNumberMenus() has numbers to offer.
        menuButton->setEnabled(false);
        m_numberMenus.insert(slotName, menuButton);
        grid->addWidget(menuButton, row + 1, 2);

        QLineEdit *code = addTextField(keyPath(slotName, QVXPhoneBookSpeedDialKey), PhoneBookFormatters::speedDial(this),
                                       new QLineEdit(this));
        code->setAccessibleName(QStringLiteral("%1 %2").arg(slotTitle, text("PhoneBookBubbleSpeedDial")));
        code->setMaximumWidth(code->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
        grid->addWidget(code, row + 1, 3);
        codes.append(code);

        QLineEdit *vanity = addTextField(keyPath(slotName, QVXPhoneBookVanityKey), PhoneBookFormatters::vanity(this),
                                         new QLineEdit(this));
        vanity->setAccessibleName(QStringLiteral("%1 %2").arg(slotTitle, text("PhoneBookBubbleVanity")));
        vanity->setMaximumWidth(vanity->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWW")) + 16);
        grid->addWidget(vanity, row + 1, 4);
        vanities.append(vanity);
        m_codeWidgets << code << vanity;
    }
    layout->addLayout(grid);

    auto *bottom = new QHBoxLayout;
    m_important = new QCheckBox(text("PhoneBookBubbleImportant"), this);
    bottom->addWidget(m_important);
    bottom->addStretch();
    // Without phone books to choose from, m_phonebooks stays null, and the code that uses it later
    // has to check for that.
    if (!options.phonebooks.isEmpty()) {
        auto *label = new QLabel(text("PhoneBookBubblePhonebook"), this);
        m_phonebooks = new QComboBox(this);
        for (const QVariant &each : options.phonebooks) {
            const QVariantMap record = each.toMap();
            m_phonebooks->addItem(PhoneBookRecords::name(record), PhoneBookRecords::idValue(record));
        }
        label->setBuddy(m_phonebooks);
        m_phonebooks->setAccessibleName(text("PhoneBookBubblePhonebook"));
        bottom->addWidget(label);
        bottom->addWidget(m_phonebooks);
        // activated comes from a choice by the user, not from setCurrentIndex(), so
        // setChosenPhonebook() does not report its own change back.
        connect(m_phonebooks, &QComboBox::activated, this,
                [this](int index) { emit phonebookChosen(m_phonebooks->itemData(index).toInt()); });
    }
    layout->addLayout(bottom);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(text("PhoneBookBubbleCancel"), this);
    m_save = new QPushButton(text("PhoneBookBubbleSave"), this);
    // Inside a dialog, Return in a text field would otherwise press one of these buttons instead
    // of just ending the field.
    m_cancel->setAutoDefault(false);
    m_save->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // clicked is not sent by setChecked(), so load() causes no edit. A click is a complete edit,
    // so the value is followed at once by the end of editing.
    connect(m_important, &QCheckBox::clicked, this, [this](bool checked) {
        emit valueEdited(QVXPhoneBookImportantKey, checked);
        emit fieldFinished();
    });
    connect(m_save, &QPushButton::clicked, this, &PhoneBookEditBubble::saveRequested);
    connect(m_cancel, &QPushButton::clicked, this, &PhoneBookEditBubble::cancelRequested);

    // Name, numbers, speed dials, vanities, important, phone book; then the buttons.
    m_tabChain.append(m_name);
    m_tabChain << numbers << codes << vanities;
    m_tabChain.append(m_important);
    if (m_phonebooks)
        m_tabChain.append(m_phonebooks);
    // In the new format this gives 1 name, 9 slot fields, the mark and 2 buttons, 13 widgets in
    // all, or 14 with the phone book choice.
    m_tabChain << m_cancel << m_save;
    for (qsizetype i = 1; i < m_tabChain.size(); ++i)
        setTabOrder(m_tabChain.at(i - 1), m_tabChain.at(i));
    // The hash of fields has no order, so the key paths are collected along the tab chain. Buttons
    // and the phone book choice have none and are left out; the new format gives 11 paths.
    for (QWidget *widget : m_tabChain) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            m_keyPaths.append(m_edits.key(edit));
        else if (widget == m_important)
            m_keyPaths.append(QVXPhoneBookImportantKey);
    }
}

// Puts field and formatter under the same path in both hashes, which load() relies on when it
// looks one up by the other's key. The formatter becomes a child of the field, so it lives as long
// as the connection that uses it.
QLineEdit *PhoneBookEditBubble::addTextField(const QString &path, QVXStringFormatter *formatter, QLineEdit *edit)
{
    formatter->setParent(edit);
    formatter->attach(edit);
    m_edits.insert(path, edit);
    m_formatters.insert(path, formatter);
    connect(edit, &QLineEdit::textEdited, this, [this, path, formatter](const QString &typed) {
        const Result<QString> value = formatter->objectValue(typed);
        // Text the formatter cannot turn into a value is not reported, so the listener keeps the
        // last value it was given.
        if (value.ok())
            emit valueEdited(path, *value);
    });
    connect(edit, &QLineEdit::editingFinished, this, &PhoneBookEditBubble::fieldFinished);
    return edit;
}

void PhoneBookEditBubble::load(const PhoneBookEditSession &session)
{
    for (auto each = m_edits.cbegin(); each != m_edits.cend(); ++each) {
        const QString value = QVXStringFormatter::stringForObjectValue(session.value(each.key()));
        // setText() does not send textEdited, so filling the fields is not mistaken for typing.
        each.value()->setText(m_formatters.value(each.key())->editingString(value));
        each.value()->setCursorPosition(each.value()->text().size());
    }
    m_important->setChecked(session.value(QVXPhoneBookImportantKey).toBool());
    if (m_phonebooks && session.bookIdValue())
        setChosenPhonebook(*session.bookIdValue());
}

void PhoneBookEditBubble::setChosenPhonebook(int idValue)
{
    if (!m_phonebooks)
        return;
    const int index = m_phonebooks->findData(idValue);
    // An id that is not in the list leaves the present choice as it is.
    if (index >= 0)
        m_phonebooks->setCurrentIndex(index);
}

// Hides the headers together with their fields, so whole columns go, and then fits the bubble to
// what remains. Hidden fields keep their text, and fieldForError() passes over them.
void PhoneBookEditBubble::setCodesVisible(bool visible)
{
    m_codesVisible = visible;
    for (QWidget *widget : m_codeWidgets)
        widget->setVisible(visible);
    adjustSize();
}

void PhoneBookEditBubble::setLookups(const QList<AddressBookPerson> &persons, const QVariantList &numbers)
{
    QVariantList names;
    for (const AddressBookPerson &person : persons)
        names.append(ABPersonQVX::displayName(person));
    const QString shown = QVXArrayValue(names).toString();
    m_matches->setText(shown.isEmpty() ? QString() : QStringLiteral("%1 %2").arg(text("PhoneBookBubbleMatches"), shown));
    m_matches->setVisible(!shown.isEmpty());
    // Kept before the menus are refilled, since fillNumberMenus() reads the numbers from here.
    m_lookupNumbers = numbers;
    fillNumberMenus();
}

// Each slot's menu offers the same numbers, but its items report their own slot: two numbers and
// three slots make six items. Clearing a menu deletes its old items along with their connections.
void PhoneBookEditBubble::fillNumberMenus()
{
    for (auto each = m_numberMenus.cbegin(); each != m_numberMenus.cend(); ++each) {
        QMenu *menu = each.value()->menu();
        menu->clear();
        const QString slotName = each.key();
        for (const QVariant &record : m_lookupNumbers) {
            const QVariantMap number = record.toMap();
            const QString value = number.value(QVXABPhoneEntryValueKey).toString();
            // Both texts are filled in by one call, so a percent sign with a digit inside the
            // label is not taken for a place to fill.
            QAction *item = menu->addAction(QStringLiteral("%1: %2").arg(number.value(QVXABPhoneEntryLocalizedLabelKey).toString(),
                                                                         number.value(QVXABPhoneEntryDisplayStringKey).toString()));
            connect(item, &QAction::triggered, this, [this, slotName, value] { emit lookupNumberChosen(slotName, value); });
        }
        each.value()->setEnabled(!m_lookupNumbers.isEmpty());
    }
}

bool PhoneBookEditBubble::openNumberMenu(const QString &slotName)
{
    QToolButton *button = m_numberMenus.value(slotName);
    // An unknown slot or a menu without numbers gives false, so the caller can tell that nothing
    // was opened.
    if (!button || !button->isEnabled())
        return false;
    QLineEdit *number = lineEdit(keyPath(slotName, QVXPhoneBookPhoneNumberKey));
    // The menu drops from the lower left corner of the number field, not from the button, so it
    // appears where the number will go.
    button->menu()->popup(number->mapToGlobal(QPoint(0, number->height())));
    return true;
}

QWidget *PhoneBookEditBubble::fieldForKeyPath(const QString &path) const
{
    // The check box is not among the text fields, so its path is handled apart. Any other unknown
    // path gives nullptr.
    if (path == QVXPhoneBookImportantKey)
        return m_important;
    return m_edits.value(path);
}

QWidget *PhoneBookEditBubble::fieldForError(const QString &path) const
{
    if (path.isEmpty())
        return nullptr;
    for (const QString &each : m_keyPaths) {
        // The dot is part of the comparison, so only whole path parts match: "phoneNumber" finds
        // "work.phoneNumber", but "Number" does not.
        if (each == path || each.endsWith(u'.' + path)) {
            QWidget *field = fieldForKeyPath(each);
            // A hidden field cannot show an error; the name then stands for the entry.
            if (field && !field->isHidden())
                return field;
        }
    }
    return nullptr;
}

QLineEdit *PhoneBookEditBubble::lineEdit(const QString &path) const
{
    return m_edits.value(path);
}

void PhoneBookEditBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the one-pixel frame falls on whole pixels: a bubble 300 wide is framed
    // from 0.5 to 299.5, and no part of the line is cut off.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient background(area.topLeft(), area.bottomLeft());
    background.setColorAt(0, palette().color(QPalette::Base));
    background.setColorAt(1, palette().color(QPalette::Window));
    painter.setBrush(background);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawRoundedRect(area, CornerRadius, CornerRadius);
}

PhoneBookErrorBubble::PhoneBookErrorBubble(QWidget *parent)
    : QFrame(parent)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("PhoneBookErrorBubble"));
    // Clicks go through to the widgets beneath, so the message does not block a field it covers.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setMaximumWidth(260);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->addWidget(m_label);
}

// A wrapping label may settle for a narrow, tall shape, so a minimum width is set first. Text 100
// pixels wide asks for 102; text 400 wide is held to the limit of 260 and wraps.
void PhoneBookErrorBubble::setText(const QString &message)
{
    // As wide as the text needs, up to the label's limit, before it wraps.
    m_label->setMinimumWidth(qMin(m_label->maximumWidth(), m_label->fontMetrics().horizontalAdvance(message) + 2));
    m_label->setText(message);
    setAccessibleName(message);
    adjustSize();
}

QString PhoneBookErrorBubble::text() const
{
    return m_label->text();
}

void PhoneBookErrorBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor base = palette().color(QPalette::Base);
    // Only the fill is translucent; the frame keeps its full colour.
    base.setAlphaF(BaseOpacity);
    // The pen is centred on the outline, so half its width, 0.75, is taken off each side to keep
    // the frame inside the widget.
    const qreal inset = BorderWidth / 2;
    painter.setBrush(base);
    painter.setPen(QPen(borderColour(), BorderWidth));
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
}
