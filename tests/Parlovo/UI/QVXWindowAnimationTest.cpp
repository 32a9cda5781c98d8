/*
 * Checks the animation that grows a widget out of a point or shrinks it into one. A map with
 * target, point and effect goes to create(); startAnimation() then hides the target and moves a
 * standIn() widget in its place, and the end leaves the target shown or hidden according to the
 * effect. Some tests set the animation's time themselves to look at single moments, another lets
 * it run in real time.
 */
#include "Parlovo/UI/QVXWindowAnimation.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The point is a variant, so that callers can pass a QPoint as well as a QPointF.
QVariantMap description(QWidget *target, const QVariant &point, const QString &effect)
{
    return {{QVXWindowAnimationTargetKey, QVariant::fromValue(target)},
            {QVXWindowAnimationNirvanaPointKey, point},
            {QVXWindowAnimationEffectKey, effect}};
}

TEST(QVXWindowAnimationTest, ScaleCurve)
{
    struct Step
    {
        qreal progress;
        bool fadeIn;
        qreal scale;
    };
    // Growing, the scale is p / 0.72 up to p = 0.8, where it overshoots to about 1.11; after that
    // it is 0.8 divided by a value rising from 0.72 to 0.8, which ends at exactly 1. Shrinking, it
    // is 1 - p. Neither direction goes below 0.01.
    const Step steps[] = {
        {0, true, 0.01},  {0.36, true, 0.5},  {0.8, true, 0.8 / 0.72}, {0.9, true, 0.8 / 0.76},
        {1, true, 1},     {0, false, 1},      {0.25, false, 0.75},     {1, false, 0.01},
    };
    for (const Step &step : steps) {
        EXPECT_DOUBLE_EQ(QVXWindowAnimation::scaleAt(step.progress, step.fadeIn), step.scale)
            << step.progress << (step.fadeIn ? " growing" : " shrinking");
    }
    // Continuous where the overshoot turns back.
    EXPECT_NEAR(QVXWindowAnimation::scaleAt(0.8 - 1e-9, true), QVXWindowAnimation::scaleAt(0.8, true), 1e-8);
}

TEST(QVXWindowAnimationTest, IncompleteDescriptionGivesNoAnimation)
{
    QWidget widget;
    const QVariantMap full = description(&widget, QPoint(10, 10), QVXWindowAnimationFadeInEffect);
    for (const QString &key : {QVXWindowAnimationTargetKey, QVXWindowAnimationNirvanaPointKey, QVXWindowAnimationEffectKey}) {
        // Each round starts from a full copy, so one missing key is enough to get no animation.
        QVariantMap partial = full;
        partial.remove(key);
        EXPECT_EQ(QVXWindowAnimation::create(partial), nullptr) << qPrintable(key);
    }
    // The caller owns the animation that create() returns; the target stays with the test.
    std::unique_ptr<QVXWindowAnimation> animation(QVXWindowAnimation::create(full));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->duration(), 500);
    EXPECT_EQ(animation->animatedWindow(), &widget);
}

TEST(QVXWindowAnimationTest, ChildGrowsOutOfThePointAndShowsAtTheEnd)
{
    QWidget window;
    window.resize(400, 300);
    auto *bubble = new QWidget(&window);
    bubble->setGeometry(100, 100, 200, 100);
    bubble->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The point is given in screen coordinates. The bubble covers y from 100 to 200, so (100, 150)
    // is the middle of its left edge.
    const QPoint point = window.mapToGlobal(QPoint(100, 150));
    std::unique_ptr<QVXWindowAnimation> animation(
        QVXWindowAnimation::create(description(bubble, point, QVXWindowAnimationFadeInEffect)));
    animation->startAnimation();
    EXPECT_TRUE(animation->isFadeIn());
    ASSERT_NE(animation->standIn(), nullptr);
    // For a child widget the moving picture is a child of the same window.
    EXPECT_EQ(animation->standIn()->parentWidget(), &window);
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_NEAR(animation->shownRect().width(), 2, 1e-6); // 1 % of 200

    animation->setCurrentTime(400); // p = 0.8: the overshoot
    // 200 * 0.8 / 0.72 is about 222, wider than the bubble itself. The left edge stays at the
    // point while the rest grows away from it.
    EXPECT_NEAR(animation->shownRect().width(), 200 * 0.8 / 0.72, 1e-6);
    EXPECT_NEAR(animation->shownRect().left(), point.x(), 1e-6); // the point is the left edge's middle
    EXPECT_NEAR(animation->shownRect().center().y(), point.y(), 1e-6);

    QSignalSpy finished(animation.get(), &QAbstractAnimation::finished);
    // Reaching the full duration ends the animation, which emits finished and shows the bubble
    // within this call.
    animation->setCurrentTime(500);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->geometry(), QRect(100, 100, 200, 100));
    EXPECT_NEAR(animation->shownRect().width(), 200, 1e-6);
    // Deferred deletions wait for the event loop, which does not run here, so they are carried out
    // by hand before standIn() is asked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(animation->standIn(), nullptr);
}

TEST(QVXWindowAnimationTest, WindowShrinksIntoThePointAndEndsHidden)
{
    QWidget window;
    window.setGeometry(200, 200, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    std::unique_ptr<QVXWindowAnimation> animation(
        QVXWindowAnimation::create(description(&window, QPointF(210, 210), QVXWindowAnimationFadeOutEffect)));
    animation->startAnimation();
    EXPECT_FALSE(window.isVisible());
    ASSERT_NE(animation->standIn(), nullptr);
    // A top-level target has no parent to draw in, so its moving picture is a window of its own.
    EXPECT_TRUE(animation->standIn()->isWindow());
    EXPECT_TRUE(animation->standIn()->isVisible());

    QSignalSpy finished(animation.get(), &QAbstractAnimation::finished);
    ASSERT_TRUE(finished.wait(3000));
    EXPECT_FALSE(window.isVisible());
    // 1 % of the window's width of 300.
    EXPECT_NEAR(animation->shownRect().width(), 3, 1e-6);
}

TEST(QVXWindowAnimationTest, ShiftHeldAtTheStartSlowsItTenTimes)
{
    QWidget window;
    window.resize(100, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The key has to be down before startAnimation(), since the duration is settled there.
    QTest::keyPress(window.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);

    // Declared after its parent window, the bubble is destroyed first and leaves the parent's list
    // of children before the window deletes them.
    QWidget bubble(&window);
    std::unique_ptr<QVXWindowAnimation> animation(
        QVXWindowAnimation::create(description(&bubble, QPoint(0, 0), QVXWindowAnimationFadeInEffect)));
    animation->startAnimation();
    EXPECT_EQ(animation->duration(), 5000);
    // Released again so that later tests in this process do not see Shift held.
    QTest::keyRelease(window.windowHandle(), Qt::Key_Shift);
}

} // namespace
