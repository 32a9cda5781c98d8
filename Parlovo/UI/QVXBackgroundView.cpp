/*
 * Paints a plain ground: each paint event fills just the exposed rectangle, and the opaque
 * attribute spares Qt erasing it first.
 */
#include "Parlovo/UI/QVXBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

QVXBackgroundView::QVXBackgroundView(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void QVXBackgroundView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_color);
}
