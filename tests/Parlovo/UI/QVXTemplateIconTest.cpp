/*
 * Renders template icons and inspects their pixels to check that images load, follow the palette's
 * text colours and stay sharp at double density, then checks how an enlarged button takes its size
 * from its image. Icons are painted into a pixmap or a canvas; inkOf reduces a picture to its
 * strongest colour, which is compared with the palette within a small tolerance.
 */
#include "Parlovo/UI/QVXTemplateIcon.h"

#include "Parlovo/UI/QVXEnlargedToolButton.h"
#include "tests/support/WidgetTesting.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace WidgetTesting;

// The colour of the image's most opaque pixel.
QColor inkOf(const QPixmap &pixmap)
{
    // Soft edges have a lower alpha than the filled strokes, so they lose against the drawing's
    // real colour. Among equally opaque pixels the first one wins, and an empty image gives
    // transparent.
    const QImage image = pixmap.toImage();
    QColor ink(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > ink.alpha())
                ink = pixel;
        }
    }
    return ink;
}

TEST(QVXTemplateIconTest, EveryImageOfTheSuiteLoads)
{
    const QStringList images = QDir(QStringLiteral(":/images")).entryList({QStringLiteral("*.svg")});
    // An empty listing would let the loop below pass without checking an image.
    ASSERT_FALSE(images.isEmpty());
    for (const QString &file : images) {
        QImageReader reader(QStringLiteral(":/images/") + file);
        EXPECT_TRUE(reader.size().isValid()) << qPrintable(file);
        EXPECT_FALSE(reader.read().isNull()) << qPrintable(file) << ": " << qPrintable(reader.errorString());
    }
}

TEST(QVXTemplateIconTest, DrawnInThePalettesTextColours)
{
    for (const QPalette &palette : {lightPalette(), darkPalette()}) {
        ScopedPalette scoped(palette);
        const QIcon icon = QVXTemplateIcon::icon(QStringLiteral("ReceiveSuccessTemplate"));
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(near(inkOf(icon.pixmap(QSize(16, 16))), palette.color(QPalette::Text), 2));
        EXPECT_TRUE(near(inkOf(icon.pixmap(QSize(16, 16), QIcon::Selected)), palette.color(QPalette::HighlightedText), 2));
        EXPECT_TRUE(near(inkOf(icon.pixmap(QSize(16, 16), QIcon::Disabled)),
                         palette.color(QPalette::Disabled, QPalette::Text), 2));
        // A fixed colour stays in every theme.
        EXPECT_TRUE(near(inkOf(QVXTemplateIcon::icon(QStringLiteral("PhoneRingingTemplate"), Qt::white).pixmap(QSize(16, 16))),
                         Qt::white, 2));
    }
}

TEST(QVXTemplateIconTest, SharpAtTwiceTheDevicePixels)
{
    const QIcon icon = QVXTemplateIcon::icon(QStringLiteral("SendSuccessTemplate"));
    for (const qreal ratio : {1.0, 2.0}) {
        // The canvas has 16 or 32 pixels a side, while the device pixel ratio keeps the painter's
        // coordinates at 16 by 16 for both.
        QImage canvas(QSize(16, 16) * ratio, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        icon.paint(&painter, QRect(0, 0, 16, 16));
        painter.end();
        // The outgoing arrow's tip at the top right is drawn in device pixels of its own.
        EXPECT_GT(pixelAt(canvas, {14, 2}).alpha(), 128) << "ratio " << ratio;
        EXPECT_EQ(pixelAt(canvas, {1, 1}).alpha(), 0) << "ratio " << ratio;
    }
    EXPECT_EQ(icon.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
}

TEST(QVXEnlargedToolButtonTest, AsLargeAsItsImageScaledProportionally)
{
    QVXEnlargedToolButton button;
    // Taken before there is an icon, to show that the icon alone leaves the size hint as it was.
    const QSize standard = button.sizeHint();
    button.setIcon(QVXTemplateIcon::icon(QStringLiteral("RecentCallsTemplate")));
    EXPECT_EQ(button.sizeHint(), standard);
    button.setImageSize(QSize(44, 44));
    EXPECT_EQ(button.sizeHint(), QSize(44, 44));
    button.show();
    button.resize(60, 30);
    // The square image is limited by the shorter side: 60 by 30 leaves room for 30 by 30.
    EXPECT_EQ(button.iconSize(), QSize(30, 30));
}

} // namespace
