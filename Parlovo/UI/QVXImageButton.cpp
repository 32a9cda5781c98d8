/*
 * Paints a button from its icon alone, without a style's frame or background. The enabled and
 * pressed states choose the icon mode, and the pressed shade and focus ring are laid over it.
 */
#include "Parlovo/UI/QVXImageButton.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

QVXImageButton::QVXImageButton(const QIcon &icon, QWidget *parent)
    : QAbstractButton(parent)
{
    setIcon(icon);
    // The button can be reached with Tab, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

void QVXImageButton::setDescription(const QString &text)
{
    setAccessibleName(text);
    setToolTip(text);
}

QSize QVXImageButton::sizeHint() const
{
    return iconSize();
}

void QVXImageButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : (isDown() ? QIcon::Active : QIcon::Normal);
    icon().paint(&painter, rect(), Qt::AlignCenter, mode);
    if (isDown()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 80));
        // Half a pixel of inset keeps the smoothed edge of the shade inside the button.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
