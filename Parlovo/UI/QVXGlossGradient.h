#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

class QPainter;

// The glossy fill of the LCD field and the dial panel's token field: the lower
// half whitened towards the bottom edge, the upper half tinted towards a
// caustic colour (yellow, or magenta for purple and pink hues) at the top edge.
namespace QVXGlossGradient {

// The caustic colour that tints the upper half for `color`.
QColor causticColor(const QColor &color);
// The colour at position p (0 at the bottom edge, 1 at the top edge).
QColor colorAt(const QColor &color, qreal p);
// The whole gradient over `rect`, sampled finely enough that it reads as the function.
QLinearGradient gradient(const QColor &color, const QRectF &rect);

} // namespace QVXGlossGradient

// Fills the rectangle with the gloss gradient of the colour.
void DrawGlossGradient(QPainter &painter, const QColor &color, const QRectF &rect);
