/*
 * Makes a tool button take its size from a given image size and refits the icon on each resize.
 */
#include "Parlovo/UI/QVXEnlargedToolButton.h"

QVXEnlargedToolButton::QVXEnlargedToolButton(QWidget *parent)
    : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
}

void QVXEnlargedToolButton::setImageSize(const QSize &size)
{
    m_imageSize = size;
    fitIcon();
    updateGeometry();
}

QSize QVXEnlargedToolButton::sizeHint() const
{
    return m_imageSize.isValid() ? m_imageSize : QToolButton::sizeHint();
}

QSize QVXEnlargedToolButton::minimumSizeHint() const
{
    return sizeHint();
}

void QVXEnlargedToolButton::resizeEvent(QResizeEvent *event)
{
    QToolButton::resizeEvent(event);
    fitIcon();
}

// Runs after a new image size and after each resize; a 32 by 16 image in a 64 by 64 button gets an
// icon size of 64 by 32.
void QVXEnlargedToolButton::fitIcon()
{
    if (!m_imageSize.isValid())
        return;
    // The image keeps its proportions inside the button, up or down.
    setIconSize(m_imageSize.scaled(size(), Qt::KeepAspectRatio));
}
