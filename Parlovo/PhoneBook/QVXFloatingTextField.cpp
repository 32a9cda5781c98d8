/*
 * Draws a line edit as a raised card while it has the focus and offers completions for what is
 * typed. Each user edit reaches offerCompletions(), which asks the provider and fills the model
 * behind the popup; a chosen completion is put in as a further edit. Focus changes only trigger a
 * repaint, and paintEvent() reads the focus itself.
 */
#include "Parlovo/PhoneBook/QVXFloatingTextField.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStringListModel>

namespace {

// The card's shadow: a few translucent layers below it, fading out.
constexpr int ShadowDepth = 4;

} // namespace

QVXFloatingTextField::QVXFloatingTextField(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    // The margins apply with and without focus, so the text does not move when the card appears.
    setTextMargins(FloatMargin, FloatMargin, FloatMargin, FloatMargin);
    // The line edit paints no background of its own: the card is ours.
    QPalette transparentBase = palette();
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparentBase);

    m_completions = new QStringListModel(this);
    m_completer = new QCompleter(m_completions, this);
    // The provider has already picked the matches, so the completer shows its model as it is.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setMaxVisibleItems(8);
    // setWidget, unlike QLineEdit::setCompleter, leaves it to this class when the popup opens and
    // what a choice does.
    m_completer->setWidget(this);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &name) {
        // setText does not emit textEdited, so the signal is sent by hand. m_choosing is on
        // meanwhile, which makes offerCompletions() hide the popup instead of opening it again for
        // the chosen name.
        setText(name);
        const QScopedValueRollback choosing(m_choosing, true);
        emit textEdited(name);
    });
    connect(this, &QLineEdit::textEdited, this, &QVXFloatingTextField::offerCompletions);
}

void QVXFloatingTextField::setAutoComplete(bool autoComplete)
{
    m_autoComplete = autoComplete;
    if (!autoComplete)
        m_completer->popup()->hide();
}

void QVXFloatingTextField::setEditingBordered(bool bordered)
{
    m_editingBordered = bordered;
    update();
}

void QVXFloatingTextField::offerCompletions()
{
    const QString typed = text();
    // Only a text the user is adding to at its end has completions.
    if (m_choosing || !m_autoComplete || !m_provider || typed.isEmpty() || cursorPosition() != typed.size()) {
        m_completer->popup()->hide();
        return;
    }
    const QStringList completions = m_provider(typed);
    if (completions.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    m_completions->setStringList(completions);
    m_completer->complete();
}

void QVXFloatingTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    update();
}

void QVXFloatingTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

void QVXFloatingTextField::paintEvent(QPaintEvent *event)
{
    if (isEditing()) {
        // The field's own base colour is transparent, so the card takes its colours from the
        // parent, or from the application when there is none.
        const QPalette colours = parentWidget() ? parentWidget()->palette() : QApplication::palette();
        // In a field of 200 by 40 the card spans x 10 to 190 and y 9 to 31.
        const QRectF card = QRectF(rect()).adjusted(FloatMargin, FloatMargin - 1, -FloatMargin, -(FloatMargin - 1));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor shadow = colours.color(QPalette::Shadow);
        // The layers go from the farthest to the nearest, each shifted down by its depth and
        // widened by half of it on either side. Their opacity rises from 0.0625 at depth 4 to 0.25
        // at depth 1, and where they overlap they add up towards the card.
        for (int depth = ShadowDepth; depth >= 1; --depth) {
            shadow.setAlphaF(0.5 / ShadowDepth * (ShadowDepth - depth + 1) / 2);
            painter.fillRect(card.translated(0, depth).adjusted(-depth / 2.0, 0, depth / 2.0, 0), shadow);
        }
        painter.fillRect(card, colours.color(QPalette::Base));
        if (m_editingBordered) {
            // Width 0 is a cosmetic pen, one pixel wide at any scale; the half-pixel inset keeps
            // the antialiased line from smearing over two pixels.
            painter.setPen(QPen(colours.color(QPalette::Mid), 0));
            painter.drawRect(card.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    // The base class paints last, so that text and caret lie on top of the card.
    QLineEdit::paintEvent(event);
}
