/*
 * Checks the floating panel's look and its behaviour as a window. The first two tests render it
 * unshown, without and with a title bar, in light and dark palettes and at two pixel ratios, and
 * sample single pixels. The other two show it and follow activation, dragging and the ways to
 * close it, counting its signals with spies.
 */
#include "Parlovo/UI/QVXHUDPanel.h"

#include "Parlovo/UI/QVXImageButton.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using namespace WidgetTesting;

// The corner pixels sampled below, such as (159, 89), follow from this size and must change with
// it.
constexpr QSize PanelSize(160, 90);

TEST(QVXHUDPanelTest, WithoutTitleBarAllFourCornersAreCurved)
{
    for (const QPalette &palette : {lightPalette(), darkPalette()}) {
        ScopedPalette scoped(palette);
        QVXHUDPanel panel(0);
        panel.resize(PanelSize);
        // The panel is never shown in this test, so plain isVisible() would be false in any case;
        // this asks whether the button would appear along with the panel.
        EXPECT_FALSE(panel.closeButton()->isVisibleTo(&panel));
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = render(panel, ratio);
            // A fully transparent corner pixel shows that the shape is cut away there.
            for (const QPoint corner : {QPoint(0, 0), QPoint(159, 0), QPoint(0, 89), QPoint(159, 89)}) {
                EXPECT_EQ(pixelAt(image, corner).alpha(), 0) << corner.x() << "," << corner.y() << " ratio " << ratio;
            }
            EXPECT_TRUE(near(pixelAt(image, {80, 5}), QVXHUDPanel::bodyColor(), 2)) << "no title bar, ratio " << ratio;
            EXPECT_TRUE(near(pixelAt(image, {80, 45}), QVXHUDPanel::bodyColor(), 2));
        }
    }
}

TEST(QVXHUDPanelTest, WithTitleBarTheBodysTopCornersAreSquare)
{
    for (const QPalette &palette : {lightPalette(), darkPalette()}) {
        ScopedPalette scoped(palette);
        QVXHUDPanel panel(1);
        panel.setWindowTitle(QStringLiteral("Call"));
        panel.resize(PanelSize);
        EXPECT_TRUE(panel.closeButton()->isVisibleTo(&panel));
        EXPECT_EQ(panel.closeButton()->geometry(), QRect(3, 3, 13, 13));
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = render(panel, ratio);
            EXPECT_EQ(pixelAt(image, {159, 0}).alpha(), 0) << "title bar's top corner, ratio " << ratio;
            EXPECT_TRUE(near(pixelAt(image, {150, 9}), QVXHUDPanel::titleBarColor(), 2)) << "ratio " << ratio;
            // Opaque body colour at the outermost pixels just under the title bar means no curve
            // there; the same edge is transparent at the very top and bottom.
            EXPECT_TRUE(near(pixelAt(image, {159, 19}), QVXHUDPanel::bodyColor(), 2)) << "body's top corner";
            EXPECT_TRUE(near(pixelAt(image, {0, 19}), QVXHUDPanel::bodyColor(), 2));
            EXPECT_EQ(pixelAt(image, {159, 89}).alpha(), 0) << "bottom corner";
            // The title is drawn in white in the title bar's middle.
            bool white = false;
            // The glyphs depend on the font, so one bright pixel anywhere in the middle is enough.
            // The range starts well right of the close button, which ends at x = 15.
            for (int x = 60; x < 100 && !white; ++x) {
                for (int y = 3; y < 16 && !white; ++y)
                    white = pixelAt(image, {x, y}).lightness() > 200;
            }
            EXPECT_TRUE(white) << "ratio " << ratio;
        }
    }
}

TEST(QVXHUDPanelTest, ShowsWithoutTakingTheFocusAndTakesItOnAClick)
{
    QWidget other;
    other.show();
    other.activateWindow();
    // Another window has to hold the activation first, or there would be nothing for the panel to
    // leave alone.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    QVXHUDPanel panel(1);
    panel.resize(PanelSize);
    QSignalSpy clicked(&panel, &QVXHUDPanel::clicked);
    QSignalSpy closed(&panel, &QVXHUDPanel::closed);
    EXPECT_TRUE(panel.windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The offscreen platform activates every window it shows; an X server is
    // asked not to, through the window's property that Qt hands it.
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.windowHandle()->property("_q_showWithoutActivating").toBool());
    // Showing may have activated the panel on this platform. Giving the activation back makes sure
    // that the later wait succeeds because of the click.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(80, 50));
    EXPECT_EQ(clicked.count(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    // Escape has to hide the panel and report it exactly once.
    EXPECT_EQ(closed.count(), 1);
}

TEST(QVXHUDPanelTest, CloseButtonAndDraggingTheBackground)
{
    QVXHUDPanel panel(1);
    panel.resize(PanelSize);
    panel.move(100, 100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_FALSE(panel.closeButton()->accessibleName().isEmpty());
    EXPECT_EQ(panel.closeButton()->toolTip(), panel.closeButton()->accessibleName());

    QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(50, 50));
    // Built by hand so that the move carries the held left button. The global position is computed
    // before the panel moves.
    QMouseEvent drag(QEvent::MouseMove, QPointF(80, 90), panel.mapToGlobal(QPointF(80, 90)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &drag);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(80, 90));
    // The pointer went from (50, 50) to (80, 90), so the panel shifts by (30, 40) from (100, 100).
    EXPECT_EQ(panel.pos(), QPoint(130, 140));

    // Created only after the drag, so it counts nothing but the button's close.
    QSignalSpy closed(&panel, &QVXHUDPanel::closed);
    panel.closeButton()->click();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(closed.count(), 1);
}

} // namespace
