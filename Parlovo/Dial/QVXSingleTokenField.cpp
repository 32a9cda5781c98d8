/*
 * An input field in one of two states: typed text in an inner line edit, or a person token shown
 * as a chip beside the emptied edit. Typing asks the address book snapshot for completions; a
 * chosen completion or finished editing is resolved to a token, and setToken then switches the
 * state through showPerson or clearPerson. Whether m_personToken is set decides the state, and
 * reading, key handling and the placeholder go by it. Changes by the user end in tokenEdited,
 * while setToken by itself emits nothing.
 */
#include "Parlovo/Dial/QVXSingleTokenField.h"

#include "Parlovo/Dial/QVXDialTokens.h"
#include "Parlovo/UI/QVXGlossGradient.h"
#include "Platform/AddressBook/AddressBook.h"
#include "Platform/AddressBook/AddressBookLabels.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStringListModel>
#include <QStyleOptionFocusRect>

namespace {

constexpr qreal CornerRadius = 6;
constexpr int ChipPadding = 8;

// Modifiers are compared as a whole, so Ctrl+Alt+Down does not count; the Menu key counts with
// whatever modifiers are held.
bool opensTokenMenu(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) || key->key() == Qt::Key_Menu
           || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
}

// Mixes 70% of the field's base colour with 30% of the highlight, channel by channel: a base of
// 1.0 and a highlight of 0.5 give 0.85.
QColor chipColor(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    return QColor::fromRgbF(base.redF() * 0.7f + highlight.redF() * 0.3f, base.greenF() * 0.7f + highlight.greenF() * 0.3f,
                            base.blueF() * 0.7f + highlight.blueF() * 0.3f);
}

} // namespace

QVXTokenChip::QVXTokenChip(QWidget *parent)
    : QAbstractButton(parent)
{
    // Keyboard focus stays in the line edit when the chip is clicked, since the chip's keys are
    // handled there by eventFilter.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

QSize QVXTokenChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The padding counts on both sides and half the font height is added for the round ends: a
    // text 60 wide in a font 16 high gives 84 by 20.
    return QSize(metrics.horizontalAdvance(text()) + 2 * ChipPadding + metrics.height() / 2, metrics.height() + 4);
}

void QVXTokenChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it is neither blurred
    // nor cut at the widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(isDown() ? chipColor(palette()).darker(115) : chipColor(palette()));
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.setPen(palette().color(QPalette::Text));
    const QRect textRect = rect().adjusted(ChipPadding, 0, -ChipPadding, 0);
    // In a chip narrower than its size hint the middle of the text gives way, which keeps the
    // start of the name and the label at the end readable.
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, textRect.width()));
}

QVXSingleTokenField::QVXSingleTokenField(QWidget *parent)
    : QWidget(parent)
    , m_chip(new QVXTokenChip(this))
    , m_edit(new QLineEdit(this))
    , m_completions(new QStringListModel(this))
    , m_menu(new QMenu(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_edit);
    setAttribute(Qt::WA_Hover);
    m_edit->setFrame(false);
    QPalette clear = m_edit->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(clear);
    // The filter sees each key before the line edit does; that is how Backspace can remove the
    // chip.
    m_edit->installEventFilter(this);
    m_chip->hide();

    m_completer = new QCompleter(m_completions, this);
    // The list is made for the typed text, accents and all: it is shown as it comes.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setMaxVisibleItems(8);
    // The completer is only attached to the edit as its popup's widget, not set with setCompleter,
    // so the edit does not complete by itself; updateCompletions and completionChosen do that
    // work.
    m_completer->setWidget(m_edit);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 4);
    layout->setSpacing(4);
    layout->addWidget(m_chip);
    layout->addWidget(m_edit, 1);

    connect(m_edit, &QLineEdit::textEdited, this, &QVXSingleTokenField::textEdited);
    connect(m_edit, &QLineEdit::editingFinished, this, [this] {
        // While the list is open the text is not resolved here; a choice from the list goes
        // through completionChosen.
        if (!m_completer->popup()->isVisible())
            commitEditing();
    });
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
            &QVXSingleTokenField::completionChosen);
    connect(m_chip, &QAbstractButton::clicked, this, &QVXSingleTokenField::openTokenMenu);
}

QVariant QVXSingleTokenField::token() const
{
    // The chip wins over the edit. Typed text is trimmed, so blanks alone count as no token.
    if (m_personToken)
        return *m_personToken;
    const QString typed = m_edit->text().trimmed();
    return typed.isEmpty() ? QVariant() : QVariant(typed);
}

void QVXSingleTokenField::setToken(const QVariant &token, const std::optional<AddressBookPerson> &person)
{
    if (QVXDialTokens::isPersonToken(token)) {
        const QVariantMap map = token.toMap();
        std::optional<AddressBookPerson> owner = person;
        // The person is looked up only when the caller has none. If the lookup fails too, an empty
        // person is stored beside the token: the chip still shows and dials, but openTokenMenu
        // finds no numbers.
        if (!owner)
            owner = AddressBook::shared()->personWithUniqueId(map.value(QVXTokenRecordUIDKey).toString());
        showPerson(map, owner.value_or(AddressBookPerson{}));
        return;
    }
    // An invalid token comes this way as well: its string is empty, so the whole field is emptied.
    clearPerson();
    m_edit->setText(token.toString());
}

void QVXSingleTokenField::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    // With a chip shown the text is only remembered; clearPerson puts it into the edit later.
    if (!m_personToken)
        m_edit->setPlaceholderText(text);
}

QString QVXSingleTokenField::text() const
{
    return m_personToken ? QVXDialTokens::displayStringOf(*m_personToken) : m_edit->text();
}

// Does nothing for a chip, for blank text or for text that names no person, so tokenEdited is
// emitted only when the text really turns into a chip, and finishing the editing again does not
// repeat it.
void QVXSingleTokenField::commitEditing()
{
    if (m_personToken)
        return;
    const QString typed = m_edit->text().trimmed();
    if (typed.isEmpty())
        return;
    const QVariant resolved = QVXDialTokens::representedObjectForEditingString(AddressBook::shared()->snapshot(), typed);
    if (!QVXDialTokens::isPersonToken(resolved))
        return;
    setToken(resolved);
    emit tokenEdited(token());
}

bool QVXSingleTokenField::openTokenMenu()
{
    if (!m_personToken || !m_person || m_person->phones.isEmpty())
        return false;
    m_menu->clear();
    // A token without an index gives 0, which marks the first number.
    const qsizetype chosen = m_personToken->value(QVXTokenSelectedValueIndexKey).toLongLong();
    for (qsizetype i = 0; i < m_person->phones.size(); ++i) {
        const AddressBookPhone &phone = m_person->phones.at(i);
        QAction *action = m_menu->addAction(
            QStringLiteral("%1: %2").arg(AddressBookLabels::localizedLabel(phone.label), phone.value));
        action->setCheckable(true);
        action->setChecked(i == chosen);
        connect(action, &QAction::triggered, this, [this, i] {
            // popup() returns at once, so token and person may have changed by the time an item is
            // chosen; both are checked again, and the index against the present list.
            if (!m_personToken || !m_person || i >= m_person->phones.size())
                return;
            showPerson(QVXDialTokens::withChosenNumber(*m_personToken, *m_person, i), *m_person);
            emit tokenEdited(token());
        });
    }
    m_menu->popup(m_chip->mapToGlobal(QPoint(0, m_chip->height())));
    // For an index beyond the items, value() gives a null action and no item is preselected.
    m_menu->setActiveAction(m_menu->actions().value(int(chosen)));
    return true;
}

QSize QVXSingleTokenField::sizeHint() const
{
    const QSize edit = m_edit->sizeHint();
    // The 7 is the layout's top and bottom margin, 3 + 4: an edit 22 high with a chip 20 high
    // makes a field 29 high.
    return QSize(std::max(edit.width(), 240), std::max(edit.height(), m_chip->sizeHint().height()) + 7);
}

QSize QVXSingleTokenField::minimumSizeHint() const
{
    return QSize(120, sizeHint().height());
}

void QVXSingleTokenField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame stops one pixel above the bottom so that the light copy, moved down by one, still
    // fits. The dark shape then shows as a line along the top and the light one along the bottom.
    const QRectF frame = QRectF(rect()).adjusted(0, 0, 0, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Dark));
    painter.drawRoundedRect(frame, CornerRadius, CornerRadius);
    painter.setBrush(palette().color(QPalette::Light));
    painter.drawRoundedRect(frame.translated(0, 1), CornerRadius, CornerRadius);

    QPainterPath inner;
    inner.addRoundedRect(frame.adjusted(1, 1, -1, -1), CornerRadius, CornerRadius);
    const QColor base = palette().color(QPalette::Base);
    painter.fillPath(inner, base);
    painter.save();
    // The gloss fills a rectangle, so it is clipped to the rounded shape; restore() ends the clip
    // before the outlines, which reach half their width beyond the path.
    painter.setClipPath(inner);
    DrawGlossGradient(painter, base, inner.boundingRect());
    painter.restore();
    const QColor hsv = base.toHsv();
    // Greys have no hue and report -1, which fromHsvF does not accept, hence the lower bound of 0.
    // The value drops to 85%, so a white base gets a light grey outline.
    QPen outline(QColor::fromHsvF(std::max(hsv.hsvHueF(), 0.0f), hsv.hsvSaturationF(), hsv.valueF() * 0.85f));
    outline.setWidth(0);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(inner);
    if (m_edit->hasFocus()) {
        QPen focus(palette().color(QPalette::Highlight), 2);
        painter.setPen(focus);
        painter.drawPath(inner);
    }
}

bool QVXSingleTokenField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        // The focus ring is painted by this widget although the focus belongs to the edit, so a
        // focus change there has to repaint the whole field.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (m_personToken && opensTokenMenu(key)) {
                openTokenMenu();
                return true;
            }
            // Removing the chip takes an empty edit. The key is consumed, and the invalid QVariant
            // sent is what token() now returns.
            if (m_personToken && m_edit->text().isEmpty()
                && (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)) {
                clearPerson();
                emit tokenEdited(QVariant());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QVXSingleTokenField::mousePressEvent(QMouseEvent *event)
{
    m_edit->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void QVXSingleTokenField::showPerson(const QVariantMap &token, const AddressBookPerson &person)
{
    // The state is set before the edit is emptied. clear() does not emit the edit's textEdited
    // signal, so it cannot run the slot that would throw the new token away.
    m_personToken = token;
    m_person = person;
    m_chip->setText(QVXDialTokens::displayStringOf(token));
    m_chip->setAccessibleName(m_chip->text());
    m_chip->setToolTip(token.value(QVXTokenPhoneNumberKey).toString());
    m_chip->show();
    m_edit->clear();
    m_edit->setPlaceholderText(QString());
    updateGeometry();
}

void QVXSingleTokenField::clearPerson()
{
    // The typed text is left alone on purpose: textEdited calls this when the first new character
    // is already in the edit.
    m_edit->setPlaceholderText(m_placeholder);
    m_personToken.reset();
    m_person.reset();
    m_chip->hide();
    m_chip->setText(QString());
}

void QVXSingleTokenField::textEdited(const QString &text)
{
    // Typing after or over the chip replaces it.
    if (m_personToken)
        clearPerson();
    updateCompletions(text);
    // Listeners get the trimmed token, not the raw text passed in.
    emit tokenEdited(token());
}

void QVXSingleTokenField::completionChosen(const QString &completion)
{
    m_edit->setText(completion);
    const QVariant resolved = QVXDialTokens::representedObjectForEditingString(AddressBook::shared()->snapshot(), completion);
    // A completion that no longer resolves to a person stays as plain text; tokenEdited follows in
    // both cases.
    setToken(resolved);
    emit tokenEdited(token());
}

void QVXSingleTokenField::updateCompletions(const QString &text)
{
    const QStringList completions = QVXDialTokens::completionsForSubstring(AddressBook::shared()->snapshot(), text);
    m_completions->setStringList(completions);
    // An open popup would otherwise stay up with nothing to offer.
    if (completions.isEmpty())
        m_completer->popup()->hide();
    else
        m_completer->complete();
}
