/*
 * Checks that the LCD field keeps its own colours whatever the palette, and which font it asks
 * for. The field is rendered at two pixel ratios and sampled for its corner, its background and
 * its text.
 */
#include "Parlovo/UI/QVXLCDDisplayField.h"

#include "Parlovo/UI/QVXGlossGradient.h"
#include "tests/support/WidgetTesting.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

namespace {

using namespace WidgetTesting;

TEST(QVXLCDDisplayFieldTest, DrawnInItsOwnColoursInEveryTheme)
{
    for (const QPalette &palette : {lightPalette(), darkPalette()}) {
        ScopedPalette scoped(palette);
        QVXLCDDisplayField field;
        field.setText(QStringLiteral("0301234567"));
        field.resize(200, 40);
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = render(field, ratio);
            // Outside the rounded shape nothing is drawn but its shadow.
            EXPECT_EQ(pixelAt(image, {0, 0}).alpha(), 0) << "ratio " << ratio;
            // Right above the middle the LCD green itself shows, whatever the palette.
            const QColor middle = pixelAt(image, {190, 19});
            // At 0.5 the gradient gives the LCD colour unchanged. The sample lies near the right
            // edge, beyond the columns searched for text, and the tolerance allows for the row not
            // falling exactly on the middle.
            EXPECT_TRUE(near(middle, QVXGlossGradient::colorAt(QVXLCDDisplayField::lcdColor(), 0.5), 12))
                << qPrintable(middle.name()) << " ratio " << ratio;
            // The text is drawn dark on it.
            bool darkText = false;
            // Which font draws the digits depends on the machine, so any pixel close to the text
            // colour will do.
            for (int x = 5; x < 150 && !darkText; ++x) {
                for (int y = 8; y < 32 && !darkText; ++y)
                    darkText = near(pixelAt(image, {x, y}), QVXLCDDisplayField::textColor(), 30);
            }
            EXPECT_TRUE(darkText) << "ratio " << ratio;
        }
    }
}

TEST(QVXLCDDisplayFieldTest, SegmentFontWhereInstalled)
{
    const QFont font = QVXLCDDisplayField::lcdFont();
    // QFont returns what was requested, so size and weight hold on every machine. QFontInfo below
    // reports the font actually matched, which depends on what is installed; without the segment
    // font a fixed-pitch one must stand in.
    EXPECT_EQ(font.pixelSize(), 18);
    EXPECT_TRUE(font.bold());
    if (QFontDatabase::families().contains(QStringLiteral("DSEG14 Classic"))) {
        EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DSEG14 Classic"));
    } else {
        EXPECT_TRUE(QFontInfo(font).fixedPitch());
    }
}

} // namespace
