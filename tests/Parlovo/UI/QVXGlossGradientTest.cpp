/*
 * Checks the gloss gradient first as plain colour arithmetic and then as painted pixels. Position
 * 0 is the bottom edge and 1 the top: the lower half is the colour mixed with white, and the upper
 * half runs from the colour itself to its caustic colour. The painting test compares pixels with
 * colorAt(), which the test before it has checked against the formula.
 */
#include "Parlovo/UI/QVXGlossGradient.h"

#include "tests/support/WidgetTesting.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using WidgetTesting::near;

// Hue as a fraction of a full turn, so yellow is 1/6. A colour without hue gives -1 and fails the
// comparisons here.
double hueOf(const QColor &color)
{
    return color.toHsv().hsvHueF();
}

TEST(QVXGlossGradientTest, CausticColourFollowsTheHue)
{
    // Grey has no hue: it takes the yellow caustic's with saturation 0.2.
    const QColor grey = QVXGlossGradient::causticColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    EXPECT_NEAR(grey.toHsv().hsvSaturationF(), 0.2, 0.01);
    EXPECT_NEAR(hueOf(grey), 1.0 / 6, 0.01);

    // Blue keeps the yellow caustic with little weight: still blue.
    const QColor blue = QVXGlossGradient::causticColor(QColor::fromHsvF(0.67f, 0.8f, 0.8f));
    // Starting from 0.67, the hue moves only slightly towards yellow at 1/6.
    EXPECT_NEAR(hueOf(blue), 0.61, 0.01);

    // Purple turns towards magenta.
    const QColor purple = QVXGlossGradient::causticColor(QColor::fromHsvF(0.8f, 0.8f, 0.6f));
    EXPECT_NEAR(hueOf(purple), 0.82, 0.01);
    EXPECT_GT(purple.toHsv().valueF(), 0.6);

    // A hue just below a full turn counts as just below red: an orange caustic, not magenta.
    const QColor reddish = QVXGlossGradient::causticColor(QColor::fromHsvF(0.97f, 0.8f, 0.8f));
    // Taken as -0.03 instead of 0.97, the hue lies between red and yellow after mixing, at about
    // 0.067.
    EXPECT_NEAR(hueOf(reddish), 0.067, 0.01);
}

TEST(QVXGlossGradientTest, WhitenedBelowTintedAbove)
{
    const QColor blue = QColor::fromRgbF(0.2f, 0.3f, 0.8f);
    // The expected values are worked out here independently. Luminance is about 0.327, its 0.2th
    // power about 0.8, so the white share falls from about 0.48 at the bottom to 0.16 at the
    // middle. Red 0.2 thus becomes about 0.58 at the bottom.
    const double luminance = 0.299 * 0.2 + 0.587 * 0.3 + 0.114 * 0.8;
    const double initialWhite = std::pow(luminance, 0.2) * 0.6;
    const double finalWhite = std::pow(luminance, 0.2) * 0.2;
    auto whitened = [](double component, double white) { return component * (1 - white) + white; };

    const QColor bottom = QVXGlossGradient::colorAt(blue, 0);
    EXPECT_NEAR(bottom.redF(), whitened(0.2, initialWhite), 0.002);
    EXPECT_NEAR(bottom.blueF(), whitened(0.8, initialWhite), 0.002);
    // Just under the middle, because 0.5 already belongs to the upper half and the colour jumps
    // there.
    const QColor belowMiddle = QVXGlossGradient::colorAt(blue, 0.4999);
    EXPECT_NEAR(belowMiddle.greenF(), whitened(0.3, finalWhite), 0.002);
    EXPECT_TRUE(near(QVXGlossGradient::colorAt(blue, 0.5), blue, 1));
    EXPECT_TRUE(near(QVXGlossGradient::colorAt(blue, 1), QVXGlossGradient::causticColor(blue), 1));
}

TEST(QVXGlossGradientTest, PaintedWithTheBottomEdgeAtZero)
{
    const QColor green(160, 191, 65);
    for (const qreal ratio : {1.0, 2.0}) {
        // More device pixels for the same 20 by 40 logical area, so the drawing and sampling
        // coordinates stay the same at both ratios.
        QImage image(QSize(20, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        DrawGlossGradient(painter, green, QRectF(0, 0, 20, 40));
        painter.end();
        // The centre of the lowest row lies half a pixel above the edge: 0.5 / 40 = 0.0125. The
        // top row mirrors it at 0.9875, and row 19 is at 20.5 / 40 = 0.5125.
        EXPECT_TRUE(near(WidgetTesting::pixelAt(image, {10, 39}), QVXGlossGradient::colorAt(green, 0.0125), 3))
            << "ratio " << ratio;
        EXPECT_TRUE(near(WidgetTesting::pixelAt(image, {10, 0}), QVXGlossGradient::colorAt(green, 0.9875), 3))
            << "ratio " << ratio;
        // Right above the middle the colour itself shows; below it, the whitened half.
        EXPECT_TRUE(near(WidgetTesting::pixelAt(image, {10, 19}), QVXGlossGradient::colorAt(green, 0.5125), 3));
        EXPECT_GT(WidgetTesting::pixelAt(image, {10, 21}).lightness(), WidgetTesting::pixelAt(image, {10, 19}).lightness());
    }
}

} // namespace
