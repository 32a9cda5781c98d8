/*
 * Draws a label as a lit display, replacing QLabel's painting but keeping its text, font and
 * alignment. Painting goes from back to front: shadow, ground, gloss, outline, then text. The size
 * hints use the same font and text inset as the painting, so text at its hinted width fits without
 * being shortened.
 */
#include "Parlovo/UI/QVXLCDDisplayField.h"

#include "Parlovo/UI/QVXGlossGradient.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>

namespace {

const QString SegmentFamily = QStringLiteral("DSEG14 Classic");
constexpr int FontPixelSize = 18;
constexpr qreal CornerRadius = 6;
constexpr int TextInset = 5;
const QMarginsF ShapeInsets(1, 2, 1, 2);
const QPointF ShadowOffset(1.2, 1.8); // below and to the right

} // namespace

QVXLCDDisplayField::QVXLCDDisplayField(QWidget *parent)
    : QLabel(parent)
{
    setFont(lcdFont());
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QColor QVXLCDDisplayField::lcdColor()
{
    return QColor(160, 191, 65);
}

QColor QVXLCDDisplayField::textColor()
{
    return QColor(28, 36, 9);
}

QFont QVXLCDDisplayField::lcdFont()
{
    QFont font(SegmentFamily);
    // Qt substitutes another family when the wanted one is not installed; comparing the resolved
    // name detects this and falls back to the system's fixed-width font.
    if (QFontInfo(font).family() != SegmentFamily) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setStyleHint(QFont::Monospace);
    }
    font.setBold(true);
    font.setPixelSize(FontPixelSize);
    return font;
}

QSize QVXLCDDisplayField::sizeHint() const
{
    const QFontMetrics metrics(font());
    // An empty field still asks for room for ten digits instead of shrinking to its insets.
    const int width = metrics.horizontalAdvance(text().isEmpty() ? QStringLiteral("0000000000") : text());
    return QSize(width + 2 * TextInset, metrics.height() + 2 * TextInset);
}

QSize QVXLCDDisplayField::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(QLatin1Char('0')) * 4 + 2 * TextInset, metrics.height() + 2 * TextInset);
}

void QVXLCDDisplayField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect()).marginsRemoved(ShapeInsets);
    QPainterPath path;
    path.addRoundedRect(shape, CornerRadius, CornerRadius);

    painter.fillPath(path.translated(ShadowOffset), QColor(0, 0, 0, 170));
    painter.fillPath(path, lcdColor());
    painter.save();
    // The gloss fills a plain rectangle, so without this clip it would spill over the rounded
    // corners.
    painter.setClipPath(path);
    DrawGlossGradient(painter, lcdColor(), shape);
    painter.restore();

    const QColor lcd = lcdColor().toHsv();
    QPen outline(QColor::fromHsvF(lcd.hsvHueF(), lcd.hsvSaturationF(), lcd.valueF() * 0.85f));
    // Width 0 is a cosmetic pen, one pixel wide whatever the painter's scale.
    outline.setWidth(0);
    painter.setPen(outline);
    painter.drawPath(path);

    painter.setPen(textColor());
    painter.setFont(font());
    const QRect textRect = rect().marginsRemoved(QMargins(TextInset, TextInset, TextInset, TextInset));
    // Text too long for the field loses its beginning, so the last characters stay in sight.
    painter.drawText(textRect, int(alignment()) | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideLeft, textRect.width()));
}
