/*
 * Computes a two-part gloss from a single base colour and paints it as a linear gradient. The base
 * is converted to hue, saturation and brightness to find its caustic partner, and both then feed
 * one function of the position p. Sampling that function fills the gradient's stops, so single
 * colours and the whole gradient come from the same formula. The work is done in doubles, and
 * results are clamped only when turned back into a QColor.
 */
#include "Parlovo/UI/QVXGlossGradient.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace {

constexpr double ExponentCoefficient = 1.2;
// Offset and scale stretch the decay so that (exp(-1.2 * x) - offset) * scale runs from 1 at x = 0
// to 0 at x = 1. Both depend on the coefficient and must be derived from it.
const double ExponentOffset = std::exp(-ExponentCoefficient);
const double ExponentScale = 1.0 / (1.0 - ExponentOffset);
// Samples per half; the two halves meet with a step at p = 0.5.
constexpr int SamplesPerHalf = 24;

struct Rgba
{
    double red, green, blue, alpha;
};

// Hue as a fraction of a turn; black has saturation 0 and hue -1.
struct Hsb
{
    double hue, saturation, brightness;
};

Hsb hsbFromRgb(double red, double green, double blue)
{
    const double maximum = std::max({red, green, blue});
    const double minimum = std::min({red, green, blue});
    if (maximum <= 0)
        return {-1, 0, 0};
    const double delta = maximum - minimum;
    const double saturation = delta / maximum;
    double hue = -1;
    // A grey has no strongest component and keeps hue -1. Otherwise the offsets 0, 2 and 4 place
    // the hue in sixths of a turn: magenta (1, 0, 1) counts as red-led, gives -1/6 and wraps to
    // 5/6.
    if (delta > 0) {
        if (maximum == red)
            hue = (green - blue) / delta;
        else if (maximum == green)
            hue = 2 + (blue - red) / delta;
        else
            hue = 4 + (red - green) / delta;
        hue /= 6;
        if (hue < 0)
            hue += 1;
    }
    return {hue, saturation, maximum};
}

Rgba rgbFromHsb(double hue, double saturation, double brightness, double alpha)
{
    if (saturation <= 0)
        return {brightness, brightness, brightness, alpha};
    // Caustic hues can leave [0, 1) by the blend; the six sectors need them inside.
    hue -= std::floor(hue);
    const double sector = hue * 6;
    // Taking the floor off a tiny negative hue can round to exactly 1, which makes the sector 6;
    // the remainder brings it back to 0, which is red again.
    const int index = int(std::floor(sector)) % 6;
    const double fraction = sector - std::floor(sector);
    const double p = brightness * (1 - saturation);
    const double q = brightness * (1 - saturation * fraction);
    const double t = brightness * (1 - saturation * (1 - fraction));
    switch (index) {
    case 0: return {brightness, t, p, alpha};
    case 1: return {q, brightness, p, alpha};
    case 2: return {p, brightness, t, alpha};
    case 3: return {p, q, brightness, alpha};
    case 4: return {t, p, brightness, alpha};
    default: return {brightness, p, q, alpha};
    }
}

Rgba componentsOf(const QColor &color)
{
    // Converting first lets colours held in another model, such as HSV, give their red, green and
    // blue here.
    const QColor rgb = color.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

QColor toColor(const Rgba &c)
{
    auto clamped = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(clamped(c.red)), float(clamped(c.green)), float(clamped(c.blue)), float(clamped(c.alpha)));
}

Rgba caustic(const Rgba &color)
{
    Hsb hsb = hsbFromRgb(color.red, color.green, color.blue);
    Rgba causticRgb{1, 1, 0, 1}; // yellow
    // A nearly grey colour has no usable hue, so it borrows yellow's with a faint saturation. The
    // hues then match and the weight is at its greatest, 0.6: black gets a brightness of 0.6.
    if (hsb.saturation < 0.001) {
        hsb.hue = hsbFromRgb(causticRgb.red, causticRgb.green, causticRgb.blue).hue;
        hsb.saturation = 0.2;
    }
    // Reds just below a full turn are moved below zero so that they lie near yellow's 1/6: 0.97
    // becomes -0.03, a distance of about 0.2 instead of 0.8.
    if (hsb.hue > 0.95)
        hsb.hue -= 1;
    else if (hsb.hue > 0.7)
        causticRgb = {1, 0, 1, 1}; // magenta
    const Hsb causticHsb = hsbFromRgb(causticRgb.red, causticRgb.green, causticRgb.blue);
    // The weight stays between 0 and 0.6 and shrinks as the hues move apart: blue at 2/3 is half a
    // turn from yellow and gets about 0.12.
    const double weight = (std::cos((hsb.hue - causticHsb.hue) * 1.4 * std::numbers::pi) + 1) * 0.3;
    const double hue = causticHsb.hue * weight + hsb.hue * (1 - weight);
    const double brightness = hsb.brightness * (1 - weight) + causticHsb.brightness * weight;
    return rgbFromHsb(hue, hsb.saturation, brightness, color.alpha);
}

Rgba glossAt(const Rgba &color, const Rgba &causticColor, double p)
{
    const double luminance = 0.299 * color.red + 0.587 * color.green + 0.114 * color.blue;
    const double initialWhite = std::pow(luminance, 0.2) * 0.6;
    const double finalWhite = std::pow(luminance, 0.2) * 0.2;
    if (p < 0.5) {
        // Here k falls from 1 at the bottom edge to 0 at the middle, so the share of white goes
        // from initialWhite to finalWhite. For a white base that is 0.6 down to 0.2.
        const double k = (std::exp(-ExponentCoefficient * 2 * p) - ExponentOffset) * ExponentScale;
        const double white = initialWhite + (finalWhite - initialWhite) * (1 - k);
        auto whiten = [white](double component) { return component * (1 - white) + white; };
        return {whiten(color.red), whiten(color.green), whiten(color.blue), whiten(color.alpha)};
    }
    // In this half k rises from 0 at p = 0.5, where the base colour stands unchanged, to 1 at the
    // top edge, where the caustic colour is complete.
    const double k = (std::exp(-ExponentCoefficient * (1 - 2 * (p - 0.5))) - ExponentOffset) * ExponentScale;
    auto tint = [k](double component, double towards) { return component * (1 - k) + towards * k; };
    return {tint(color.red, causticColor.red), tint(color.green, causticColor.green),
            tint(color.blue, causticColor.blue), color.alpha * (1 - k) + k * causticColor.alpha};
}

} // namespace

namespace QVXGlossGradient {

QColor causticColor(const QColor &color)
{
    return toColor(caustic(componentsOf(color)));
}

QColor colorAt(const QColor &color, qreal p)
{
    const Rgba components = componentsOf(color);
    return toColor(glossAt(components, caustic(components), std::clamp(double(p), 0.0, 1.0)));
}

QLinearGradient gradient(const QColor &color, const QRectF &rect)
{
    // Qt's y grows downward: p = 0 is the bottom edge.
    QLinearGradient gradient(rect.bottomLeft(), rect.topLeft());
    gradient.setSpread(QGradient::PadSpread);
    const Rgba components = componentsOf(color);
    const Rgba causticComponents = caustic(components);
    // Stops before p = 0.5, whose stop belongs to the upper half; the last sample here is at
    // 23/48.
    for (int i = 0; i < SamplesPerHalf; ++i) {
        const double p = 0.5 * i / SamplesPerHalf;
        gradient.setColorAt(p, toColor(glossAt(components, causticComponents, p)));
    }
    // The lower half's last colour right below the step, the upper half's from it on.
    gradient.setColorAt(0.5 - 1e-4, toColor(glossAt(components, causticComponents, 0.5 - 1e-4)));
    for (int i = 0; i <= SamplesPerHalf; ++i) {
        const double p = 0.5 + 0.5 * i / SamplesPerHalf;
        gradient.setColorAt(p, toColor(glossAt(components, causticComponents, p)));
    }
    return gradient;
}

} // namespace QVXGlossGradient

void DrawGlossGradient(QPainter &painter, const QColor &color, const QRectF &rect)
{
    painter.save();
    // Intersecting keeps a clip the caller has already set, such as the LCD field's rounded
    // outline; replacing it would paint over the corners.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.fillRect(rect, QVXGlossGradient::gradient(color, rect));
    painter.restore();
}
