/*
 * Keeps two image names and rebuilds the icon from them whenever the checked state toggles or the
 * names change.
 */
#include "Parlovo/UI/QVXTemplateButton.h"

#include "Parlovo/UI/QVXTemplateIcon.h"

QVXTemplateButton::QVXTemplateButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QToolButton::toggled, this, &QVXTemplateButton::showImage);
}

void QVXTemplateButton::setImages(const QString &image, const QString &alternateImage)
{
    m_image = image;
    m_alternateImage = alternateImage;
    showImage();
}

void QVXTemplateButton::setDescription(const QString &text)
{
    setAccessibleName(text);
    setToolTip(text);
}

void QVXTemplateButton::showImage()
{
    // Without an alternate image the checked button keeps the normal one, so an empty second name
    // is never looked up.
    const bool alternate = isChecked() && !m_alternateImage.isEmpty();
    setIcon(QVXTemplateIcon::icon(alternate ? m_alternateImage : m_image));
}
