/*
 * Checks small display helpers: the conversion of seconds to a clock text, the test for several
 * values, and the colours and images of a few simple widgets. The converters are called directly
 * with variants of different types, while the widgets are rendered to images and compared pixel by
 * pixel.
 */
#include "Parlovo/UI/QVXValueTransformers.h"

#include "Parlovo/UI/QVXBackgroundView.h"
#include "Parlovo/UI/QVXSplitView.h"
#include "Parlovo/UI/QVXTemplateButton.h"
#include "tests/support/WidgetTesting.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using namespace WidgetTesting;

TEST(QVXValueTransformersTest, DurationsAsHoursMinutesAndSeconds)
{
    struct Case
    {
        QVariant value;
        QString text;
    };
    // 3725 is 1 * 3600 + 2 * 60 + 5. Hours do not wrap at a day, so 360000 gives 100. Fractions
    // are rounded before the split, which lets 59.6 carry into the next minute, and negative
    // values count as zero.
    const QList<Case> cases{
        {3725, QStringLiteral("01:02:05")},
        {0, QStringLiteral("00:00:00")},
        {qint64(360000), QStringLiteral("100:00:00")},
        {59.6, QStringLiteral("00:01:00")},
        {59.4, QStringLiteral("00:00:59")},
        {-5, QStringLiteral("00:00:00")},
        {-0.4, QStringLiteral("00:00:00")},
        {quint64(86399), QStringLiteral("23:59:59")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QVXDurationValueTransformer(c.value), c.text) << qPrintable(c.value.toString());
    // What is not a number has no duration.
    for (const QVariant &value : {QVariant(QStringLiteral("3725")), QVariant(), QVariant(true),
                                  QVariant(std::numeric_limits<double>::quiet_NaN())})
        EXPECT_TRUE(QVXDurationValueTransformer(value).isNull()) << qPrintable(value.toString());
}

TEST(QVXValueTransformersTest, SeveralValuesAreMoreThanOne)
{
    EXPECT_TRUE(QVXIsMultipleValues(QVariantList{1, 2}));
    EXPECT_TRUE(QVXIsMultipleValues(QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(QVXIsMultipleValues(QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}));
    EXPECT_FALSE(QVXIsMultipleValues(QVariantList{1}));
    // A string is one value however many characters it has.
    EXPECT_FALSE(QVXIsMultipleValues(QStringLiteral("ab")));
    EXPECT_FALSE(QVXIsMultipleValues(QVariant()));
}

TEST(QVXValueTransformersTest, SmallViewsPaintTheirColours)
{
    QVXBlackView black;
    QVXGreyView grey;
    // A tolerance of 0 asks for the exact colour, at single and double density.
    for (QVXBackgroundView *view : {static_cast<QVXBackgroundView *>(&black), static_cast<QVXBackgroundView *>(&grey)}) {
        view->resize(20, 10);
        for (const qreal ratio : {1.0, 2.0})
            EXPECT_TRUE(near(pixelAt(render(*view, ratio), QPoint(10, 5)), view->color(), 0));
    }
    EXPECT_EQ(grey.color(), QColor(180, 180, 180));

    QVXSplitView split(Qt::Horizontal);
    split.addWidget(new QLabel(QStringLiteral("a")));
    split.addWidget(new QLabel(QStringLiteral("b")));
    split.resize(100, 20);
    // 50 and 49 leave one of the 100 pixels for the handle between the labels.
    split.setSizes({50, 49});
    const QImage image = render(split, 1);
    // Qt's splitters number a handle by the widget after it, so handle(1) is the one between the
    // two labels.
    EXPECT_TRUE(near(pixelAt(image, QPoint(split.handle(1)->geometry().center())), QColor(64, 64, 64), 0));
}

TEST(QVXValueTransformersTest, TheTemplateButtonShowsItsSecondImageWhileChecked)
{
    QVXTemplateButton button;
    button.setCheckable(true);
    button.setImages(QStringLiteral("ReceiveSuccessTemplate"), QStringLiteral("SendSuccessTemplate"));
    button.setDescription(QStringLiteral("Play"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Play"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Play"));
    // Images are compared because QImage compares by content, while a pixmap offers no such
    // comparison.
    const QImage unchecked = button.icon().pixmap(16).toImage();
    button.setChecked(true);
    EXPECT_NE(button.icon().pixmap(16).toImage(), unchecked);
    button.setChecked(false);
    EXPECT_EQ(button.icon().pixmap(16).toImage(), unchecked);
}

} // namespace
