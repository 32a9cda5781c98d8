#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QString>

// Monochrome images of the suite (the "...Template" images: call kinds, phases,
// small controls), kept as SVG in Resources/images and drawn in the colour of
// the application's palette when they are painted: its text colour, the
// highlighted-text colour for selected rows, the disabled text colour when
// disabled. So they follow light and dark themes and stay sharp at any scale.
namespace QVXTemplateIcon {

// ":/images/<name>.svg" in the palette's colours.
QIcon icon(const QString &name);
// The same in one fixed colour (for the HUD's white on dark).
QIcon icon(const QString &name, const QColor &color);
// The desktop theme's icon of that name where the theme has one, else ours.
QIcon themed(const QString &themeName, const QString &name);
// The path of one of our images.
QString imagePath(const QString &name);

} // namespace QVXTemplateIcon

class QVXTemplateIconEngine final : public QIconEngine
{
public:
    // An invalid colour follows the palette.
    explicit QVXTemplateIconEngine(QString path, QColor fixedColor = QColor());

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    bool isNull() override;

    // The colour the image takes in this mode.
    QColor colorFor(QIcon::Mode mode) const;

private:
    QSize naturalSize() const;

    QString m_path;
    QColor m_fixedColor;
    mutable QSize m_naturalSize;
};
