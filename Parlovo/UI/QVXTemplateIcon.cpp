/*
 * Turns an image name into a QIcon whose engine renders the SVG at the requested pixel size and
 * tints it. Painting and pixmap requests both end in scaledPixmap(), which fits the size to the
 * image's proportions, picks the colour for the mode and looks in the application-wide
 * QPixmapCache before reading the file. The palette is consulted on each request, so a palette
 * change needs no new icon.
 */
#include "Parlovo/UI/QVXTemplateIcon.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>


namespace QVXTemplateIcon {

QString imagePath(const QString &name)
{
    return QStringLiteral(":/images/%1.svg").arg(name);
}

QIcon icon(const QString &name)
{
    return QIcon(new QVXTemplateIconEngine(imagePath(name)));
}

QIcon icon(const QString &name, const QColor &color)
{
    return QIcon(new QVXTemplateIconEngine(imagePath(name), color));
}

QIcon themed(const QString &themeName, const QString &name)
{
    return QIcon::fromTheme(themeName, icon(name));
}

} // namespace QVXTemplateIcon

QVXTemplateIconEngine::QVXTemplateIconEngine(QString path, QColor fixedColor)
    : m_path(std::move(path))
    , m_fixedColor(std::move(fixedColor))
{
}

QColor QVXTemplateIconEngine::colorFor(QIcon::Mode mode) const
{
    if (m_fixedColor.isValid()) {
        QColor color = m_fixedColor;
        // A fixed colour has no disabled variant in the palette, so its opacity is cut instead:
        // alpha 1.0 becomes 0.4.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        return color;
    }
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
    case QIcon::Disabled: return palette.color(QPalette::Disabled, QPalette::Text);
    case QIcon::Selected: return palette.color(QPalette::Active, QPalette::HighlightedText);
    case QIcon::Normal:
    case QIcon::Active: break;
    }
    return palette.color(QPalette::Active, QPalette::Text);
}

void QVXTemplateIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // The rectangle is in logical units: 16 x 16 at ratio 2 asks for 32 x 32 pixels, which are
    // shown as 16 x 16 again.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap image = scaledPixmap(rect.size() * scale, mode, state, scale);
    const QSizeF shown = image.deviceIndependentSize();
    // The image keeps its proportions and can be smaller than the rectangle, so it is centred.
    const QPointF topLeft(rect.x() + (rect.width() - shown.width()) / 2, rect.y() + (rect.height() - shown.height()) / 2);
    painter->drawPixmap(topLeft, image);
}

QPixmap QVXTemplateIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

// As QIcon asks: `size` in device pixels, `scale` the ratio they are shown at.
QPixmap QVXTemplateIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    const QSize pixels = actualSize(size, mode, state);
    if (pixels.isEmpty())
        return {};
    const QColor color = colorFor(mode);
    // The key holds what changes the pixels, the colour included, so a new palette cannot hit an
    // old tint. The ratio is left out because it is set after the lookup.
    const QString cacheKey = QStringLiteral("qvxtemplate:%1:%2x%3:%4")
                                 .arg(m_path)
                                 .arg(pixels.width())
                                 .arg(pixels.height())
                                 .arg(color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap cached;
    if (!QPixmapCache::find(cacheKey, &cached)) {
        QImageReader reader(m_path);
        reader.setScaledSize(pixels);
        QImage image = reader.read();
        if (image.isNull())
            return {};
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Only the image's shape counts; the palette gives its colour.
        QPainter painter(&image);
        // SourceIn weights the fill with the alpha already in the image, so soft edges survive
        // while the file's own colours vanish.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
        painter.end();
        cached = QPixmap::fromImage(image);
        QPixmapCache::insert(cacheKey, cached);
    }
    // Changing the ratio detaches this copy, so the cached entry keeps its own.
    cached.setDevicePixelRatio(scale);
    return cached;
}

QSize QVXTemplateIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    const QSize natural = naturalSize();
    if (natural.isEmpty())
        return size;
    return natural.scaled(size, Qt::KeepAspectRatio);
}

QIconEngine *QVXTemplateIconEngine::clone() const
{
    return new QVXTemplateIconEngine(m_path, m_fixedColor);
}

QString QVXTemplateIconEngine::key() const
{
    return QStringLiteral("QVXTemplateIconEngine");
}

bool QVXTemplateIconEngine::isNull()
{
    return !QFileInfo::exists(m_path);
}

QSize QVXTemplateIconEngine::naturalSize() const
{
    // A size that could not be read stays invalid and is tried again on the next call.
    if (!m_naturalSize.isValid())
        m_naturalSize = QImageReader(m_path).size();
    return m_naturalSize;
}
