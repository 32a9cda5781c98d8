/*
 * Checks the typewriter animation on its own and then the view that pushes one control out, pushes
 * another in and types the first one's text into it. transform() starts the push, the typing
 * follows once the push has ended, and transformationFinished comes after the last step. A second
 * transform() goes back to the first control. The tests wait for pushes in real time but set the
 * typing animation's time by hand.
 */
#include "Parlovo/UI/QVXTransformingView.h"

#include "Parlovo/UI/QVXLCDDisplayField.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(QVXTextEnterAnimationTest, TypesInAtTheTypewritersPace)
{
    QLineEdit control;
    QVXTextEnterAnimation animation;
    animation.setControlView(&control);
    animation.setFullText(QStringLiteral("+49 30 1234567 89012")); // 20 characters
    // 20 characters at 180 ms each make 3600 ms.
    EXPECT_EQ(animation.duration(), 3600);

    // Half of 20 characters is 10, which are "+49 30 123" with the blanks counted.
    animation.setCurrentProgress(0.5);
    EXPECT_EQ(control.text(), QStringLiteral("+49 30 123"));
    // The shown text only grows.
    animation.setCurrentProgress(0.2);
    EXPECT_EQ(control.text(), QStringLiteral("+49 30 123"));
    animation.setCurrentTime(3600);
    EXPECT_EQ(control.text(), QStringLiteral("+49 30 1234567 89012"));

    // Starting again first empties the control, although the full text was already shown.
    animation.startAnimation();
    EXPECT_EQ(control.text(), QString());
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);
}

// Shows the view in a real window, with a field and an LCD display as its two controls. The button
// below gives the keyboard focus somewhere to go when the field is pushed out.
class QVXTransformingViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit(QStringLiteral("0301234567"));
        lcd = new QVXLCDDisplayField;
        view = new QVXTransformingView;
        view->setViews(field, lcd);
        button = new QPushButton(QStringLiteral("Dial"));
        layout->addWidget(view);
        layout->addWidget(button);
        window.resize(300, 100);
        window.show();
        // Focus and visibility can be relied on once the window is on the screen, so the focus is
        // set after this wait.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
    }

    // Runs the event loop until the push is over and gives false after 3 seconds. Typing that
    // follows the push is not waited for.
    bool pushEnded() { return QTest::qWaitFor([this] { return !view->isPushing(); }, 3000); }

    QWidget window;
    QLineEdit *field = nullptr;
    QVXLCDDisplayField *lcd = nullptr;
    QVXTransformingView *view = nullptr;
    QPushButton *button = nullptr;
};

TEST_F(QVXTransformingViewTest, SecondControlTakesTheFirstOnesPlaceAndOwnHeight)
{
    view->resize(300, 80);
    EXPECT_EQ(lcd->geometry().x(), field->geometry().x());
    EXPECT_EQ(lcd->width(), field->width());
    EXPECT_EQ(lcd->height(), lcd->sizeHint().height());
    // One pixel of difference is allowed, because centring an odd difference in height has to
    // round.
    EXPECT_NEAR(lcd->geometry().center().y(), field->geometry().center().y(), 1);
}

TEST_F(QVXTransformingViewTest, PushesInTheSecondControlThenTypesTheText)
{
    QSignalSpy finished(view, &QVXTransformingView::transformationFinished);
    view->transform();
    EXPECT_TRUE(view->isTransformed());
    EXPECT_TRUE(view->isPushing());
    // The focus leaves the control that goes.
    EXPECT_TRUE(button->hasFocus());
    EXPECT_EQ(lcd->text(), QString());

    ASSERT_TRUE(pushEnded());
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(lcd->isVisible());
    EXPECT_EQ(lcd->geometry().x(), 0);
    EXPECT_EQ(view->enterTextAnimation()->state(), QAbstractAnimation::Running);
    // The end of the push is not the end of the transformation while text is still to be typed.
    EXPECT_EQ(finished.count(), 0);

    // Jumps to the end of the typing instead of waiting for it.
    view->enterTextAnimation()->setCurrentTime(view->enterTextAnimation()->duration());
    EXPECT_EQ(lcd->text(), QStringLiteral("0301234567"));
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(QVXTransformingViewTest, TransformWhileTypingStopsItAndSwitchesBack)
{
    view->setTransformedText(QStringLiteral("*11#0301234567#"));
    view->transform();
    ASSERT_TRUE(pushEnded());
    // 360 ms at 180 ms a character give two characters, "*1".
    view->enterTextAnimation()->setCurrentTime(360);
    EXPECT_EQ(lcd->text(), QStringLiteral("*1"));

    QSignalSpy finished(view, &QVXTransformingView::transformationFinished);
    view->transform();
    EXPECT_FALSE(view->isTransformed());
    EXPECT_EQ(view->enterTextAnimation()->state(), QAbstractAnimation::Stopped);
    ASSERT_TRUE(pushEnded());
    EXPECT_TRUE(field->isVisible());
    EXPECT_FALSE(lcd->isVisible());
    EXPECT_EQ(lcd->text(), QStringLiteral("*1"));
    // The spy was made after the first push, so this one signal belongs to the way back; the
    // interrupted typing adds none.
    EXPECT_EQ(finished.count(), 1);
    // The focus comes back to the field it left.
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(QVXTransformingViewTest, WithoutTextAnimationTheTextIsThereAtOnce)
{
    view->setNoTextAnimation(true);
    QSignalSpy finished(view, &QVXTransformingView::transformationFinished);
    view->transform();
    // The text is already there while the push still runs, and the end of the push then finishes
    // the transformation.
    EXPECT_EQ(lcd->text(), QStringLiteral("0301234567"));
    ASSERT_TRUE(pushEnded());
    EXPECT_EQ(finished.count(), 1);
}

} // namespace
