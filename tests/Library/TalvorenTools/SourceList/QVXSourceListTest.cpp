/*
 * Tests the source list widget in a real window: which row gets selected, which parents may close,
 * how badges are painted, and how mouse and keyboard move the selection. A small tree of nested
 * maps feeds the model, and the tests then work through the list, its hosted outline view or its
 * model. A signal spy records selection changes. Painting is checked by rendering the list to an
 * image and sampling pixels at positions computed from the delegate's badge rectangle.
 */
#include "Library/TalvorenTools/SourceList/QVXSourceList.h"

#include "Library/TalvorenTools/SourceList/QVXSourceListDelegate.h"
#include "Library/TalvorenTools/SourceList/QVXSourceListModel.h"
#include "Library/TalvorenTools/SourceList/QVXSourceListOutlineView.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using namespace WidgetTesting;

QVariantMap item(const QString &title, const QVariantMap &more = {})
{
    QVariantMap item = more;
    // Inserted after the copy, so the title given here wins over one in more.
    item.insert(QVXSourceListItemTitleKey, title);
    return item;
}

QVariantMap parent(const QString &title, const QVariantList &children, const QVariantMap &more = {})
{
    QVariantMap parent = item(title, more);
    parent.insert(QVXSourceListChildrenKey, children);
    return parent;
}

const QVariantMap yes{};

// Phone books (not selectable: Private, Work), Answering machines (5 new: Office),
// Faxes (1234 new).
QVariantList tree()
{
    // Top-level rows are 0 for the phone books, 1 for the answering machines and 2 for the faxes;
    // tests that use positions depend on this order.
    return {parent(QStringLiteral("Phone Books"), {item(QStringLiteral("Private")), item(QStringLiteral("Work"))},
                   {{QVXSourceListNonSelectableKey, true}}),
            parent(QStringLiteral("Answering Machines"), {item(QStringLiteral("Office"), {{QVXSourceListNoDisclosureKey, true}})},
                   {{QVXSourceListItemBadgeKey, QStringLiteral("5")}, {QVXSourceListNoDisclosureKey, true}}),
            item(QStringLiteral("Faxes"), {{QVXSourceListItemBadgeKey, QStringLiteral("1234")}})};
}

// Strips the children so that a parent taken from the model can be passed to collapseObject() as
// an item on its own.
QVariantMap bare(QVariantMap item)
{
    item.remove(QVXSourceListChildrenKey);
    return item;
}

// The source list in a window with a text field before it.
class SourceListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(220, 240);
        // The layout and both widgets have the window as their parent and are deleted with it.
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        list = new QVXSourceList(&window);
        // The field comes before the list, so that Tab leads from it into the outline.
        layout->addWidget(field);
        layout->addWidget(list);
        list->setSourceTree(tree());
        layout->activate();
        // Attached after the tree is set, so changes reported while filling the list are not
        // counted.
        selections = std::make_unique<QSignalSpy>(list, &QVXSourceList::selectionDidChange);
    }

    // The ASSERTs in here return from this helper only; the calling test carries on after a
    // failure.
    void show()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The first selection may arrive through the event loop after the window is active, so
        // tests wait for it before they look at rows or signals.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->selectedObject().isEmpty(); }));
    }

    QVXSourceListOutlineView *view() const { return list->hostingView(); }
    QModelIndex indexOf(const QString &title) const
    {
        // Searches all levels and stops at the first exact title, so titles have to be unique in
        // the tree. An unknown title gives an invalid index.
        const QModelIndexList found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1,
                                                           Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    QString selectedTitle() const { return list->selectedObject().value(QVXSourceListItemTitleKey).toString(); }
    // Images are rendered from the list, while row rectangles are in the coordinates of the
    // outline's viewport, so each sampled point has to be mapped.
    QPoint inList(const QPointF &viewportPoint) const
    {
        return view()->viewport()->mapTo(list, viewportPoint.toPoint());
    }
    QRectF badgeOf(const QString &title, const QString &badge) const
    {
        // The first rendering lays the outline out at its size.
        render(*list, 1);
        // The result is in viewport coordinates and goes through inList() before it is used on an
        // image.
        return QVXSourceListDelegate::badgeRect(view()->visualRect(indexOf(title)), badge);
    }

    // Declared before the spy and so destroyed after it, as the widgets die with the window.
    QWidget window;
    QLineEdit *field = nullptr;
    QVXSourceList *list = nullptr;
    std::unique_ptr<QSignalSpy> selections;
};

// A point well inside the outline of the badge's digits, in the viewport.
QPointF inkOf(const QRectF &badge, const QString &text)
{
    QPainterPath digits;
    digits.addText(0, 0, QVXSourceListDelegate::badgeFont(), text);
    // Centres the outline of the digits on the badge, where the delegate is expected to draw them.
    digits.translate(badge.center() - digits.boundingRect().center());
    const QRectF bounds = digits.boundingRect();
    // Scans in steps of 0.05 for a point whose neighbours 0.3 away on all four sides are also
    // inside the digits. Nearer the edge, smoothing would mix the digit colour with the badge
    // colour. If no point qualifies, the result is (0, 0).
    for (qreal y = bounds.top(); y < bounds.bottom(); y += 0.05) {
        for (qreal x = bounds.left(); x < bounds.right(); x += 0.05) {
            bool inside = true;
            for (const QPointF step : {QPointF(0.3, 0), QPointF(-0.3, 0), QPointF(0, 0.3), QPointF(0, -0.3), QPointF(0, 0)})
                inside = inside && digits.contains(QPointF(x, y) + step);
            if (inside)
                return QPointF(x, y);
        }
    }
    return QPointF();
}

QColor devicePixel(const QImage &image, QPointF point)
{
    // Points are in logical units and pixels are not: at a ratio of 2, the point (10.5, 4) reads
    // pixel (21, 8).
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

TEST_F(SourceListTest, AfterShowingEveryParentIsOpenAndTheFirstSelectableRowChosen)
{
    show();
    // The phone books cannot be selected: their first child is.
    EXPECT_EQ(selectedTitle(), QStringLiteral("Private"));
    // The path counts from the top: row 0, then its child 0.
    EXPECT_EQ(list->pathToFirstSelectableItem(), (QVXTreeModel::IndexPath{0, 0}));
    EXPECT_TRUE(view()->isExpanded(indexOf(QStringLiteral("Phone Books"))));
    EXPECT_TRUE(view()->isExpanded(indexOf(QStringLiteral("Answering Machines"))));
    // One signal in all, so opening the parents and choosing the row is not reported in several
    // steps.
    ASSERT_EQ(selections->size(), 1);
    EXPECT_EQ(selections->at(0).at(0).toList(), (QVariantList{item(QStringLiteral("Private"))}));
}

TEST_F(SourceListTest, BadgesAreTwentyWideOrTheirTextAndEight)
{
    const QRectF row(0, 0, 200, 22);
    EXPECT_EQ(QVXSourceListDelegate::badgeRect(row, QStringLiteral("5")).width(), 20);
    const qreal text = QFontMetricsF(QVXSourceListDelegate::badgeFont()).horizontalAdvance(QStringLiteral("1234"));
    // Makes sure the next check means something: only text wider than 12 exceeds the minimum, as
    // 12 + 8 = 20.
    ASSERT_GT(text, 12);
    EXPECT_EQ(QVXSourceListDelegate::badgeRect(row, QStringLiteral("1234")).width(), text + 8);
    EXPECT_EQ(QVXSourceListDelegate::badgeRect(row, QStringLiteral("5")).height(), 16);
    // The badge ends 4 before the right edge of the row, 200 - 4 = 196.
    EXPECT_EQ(QVXSourceListDelegate::badgeRect(row, QStringLiteral("5")).right(), 196);
    EXPECT_TRUE(QVXSourceListDelegate::badgeRect(row, QString()).isEmpty());

    // As drawn: the badge colour from its left end on, in an inactive window grey.
    list->revealFirstSelectable();
    // The window is not shown in this test, so the inactive colour applies. One short and one wide
    // badge are sampled.
    for (const QString &title : {QStringLiteral("Answering Machines"), QStringLiteral("Faxes")}) {
        const QString badge = title == QStringLiteral("Faxes") ? QStringLiteral("1234") : QStringLiteral("5");
        const QRectF rect = badgeOf(title, badge);
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage image = render(*list, ratio);
            // 3 units inside the left end and at half height, left of the digits; the counterpart
            // 2 units outside must have another colour.
            const QPointF middleLeft(rect.left() + 3, rect.center().y());
            EXPECT_TRUE(near(devicePixel(image, inList(middleLeft) + QPointF(0.5, 0.5)),
                             QVXSourceListDelegate::inactiveBadgeColor(), 8))
                << qPrintable(title) << " at " << ratio;
            EXPECT_FALSE(near(devicePixel(image, inList(QPointF(rect.left() - 2, rect.center().y())) + QPointF(0.5, 0.5)),
                              QVXSourceListDelegate::inactiveBadgeColor(), 8));
        }
    }
}

TEST_F(SourceListTest, ASelectedBadgeIsWhiteWithItsDigitsCutOut)
{
    show();
    // Items are compared by content, so the badge has to be given along with the title to find the
    // row.
    ASSERT_TRUE(list->selectObject(item(QStringLiteral("Faxes"), {{QVXSourceListItemBadgeKey, QStringLiteral("1234")}})));
    const QRectF faxes = badgeOf(QStringLiteral("Faxes"), QStringLiteral("1234"));
    const QRectF messages = badgeOf(QStringLiteral("Answering Machines"), QStringLiteral("5"));
    // Higher ratios give the thin strokes of the digits enough pixels for one to be filled
    // completely.
    for (const qreal ratio : {2.0, 4.0}) {
        // render() draws as the window is: active.
        const QImage image = render(*list, ratio);
        // Taken from the selected row just left of the badge. The digits must show this same
        // colour, which proves that they are holes in the badge and not painted on it.
        const QColor selection = devicePixel(image, inList(QPointF(faxes.left() - 3, faxes.center().y())));
        EXPECT_TRUE(near(devicePixel(image, inList(QPointF(faxes.left() + 2, faxes.center().y()))), Qt::white, 8));
        EXPECT_TRUE(near(devicePixel(image, inList(inkOf(faxes, QStringLiteral("1234")))), selection, 12)) << ratio;
        // The unselected badge is blue with white digits.
        EXPECT_TRUE(near(devicePixel(image, inList(QPointF(messages.left() + 2, messages.center().y()))),
                         QVXSourceListDelegate::badgeColor(), 8));
        EXPECT_TRUE(near(devicePixel(image, inList(inkOf(messages, QStringLiteral("5")))), Qt::white, 12)) << ratio;
    }
}

TEST_F(SourceListTest, WithoutBadgesNoBadgeIsDrawn)
{
    // Does by hand what showing the window would do, as this test only renders the list.
    list->revealFirstSelectable();
    const QRectF rect = badgeOf(QStringLiteral("Faxes"), QStringLiteral("1234"));
    const QPoint inside = inList(QPointF(rect.left() + 3, rect.center().y()));
    // Establishes that the sampled point lies on the badge; without this the check after switching
    // badges off could pass for the wrong reason.
    EXPECT_TRUE(near(pixelAt(render(*list, 1), inside), QVXSourceListDelegate::inactiveBadgeColor(), 8));
    list->setNoBadges(true);
    EXPECT_TRUE(list->noBadges());
    // The wider tolerance of 30 demands a clear difference from the badge colour, not just a
    // slight shade.
    EXPECT_FALSE(near(pixelAt(render(*list, 1), inside), QVXSourceListDelegate::inactiveBadgeColor(), 30));
    list->setNoBadges(false);
    EXPECT_TRUE(near(pixelAt(render(*list, 1), inside), QVXSourceListDelegate::inactiveBadgeColor(), 8));
}

TEST_F(SourceListTest, ANoDisclosureRowStaysOpen)
{
    show();
    QSignalSpy collapses(list, &QVXSourceList::objectDidCollapse);
    const QModelIndex machines = indexOf(QStringLiteral("Answering Machines"));
    ASSERT_TRUE(view()->isExpanded(machines));
    const QRect row = view()->visualRect(machines);
    // Half an indentation left of the row is where a disclosure arrow would take the click.
    const QPoint branch(row.left() - view()->indentation() / 2, row.center().y());
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, branch);
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, row.center());
    // After a click on the branch and a double click, the call from code must be refused too.
    list->collapseObject(bare(list->model()->item(machines)));
    view()->setFocus();
    // The keys act on the current row, so the parent is made current before Left and Minus try to
    // close it.
    view()->setCurrentIndex(machines);
    QTest::keyClick(view(), Qt::Key_Left);
    QTest::keyClick(view(), Qt::Key_Minus);
    EXPECT_TRUE(view()->isExpanded(machines));
    EXPECT_TRUE(collapses.isEmpty());

    // Other parents open and close.
    const QModelIndex books = indexOf(QStringLiteral("Phone Books"));
    // The same call does close a parent without the no-disclosure entry, so the refusal above is
    // due to that entry.
    list->collapseObject(bare(list->model()->item(books)));
    EXPECT_FALSE(view()->isExpanded(books));
    ASSERT_EQ(collapses.size(), 1);
    EXPECT_EQ(collapses.at(0).at(0).toMap().value(QVXSourceListItemTitleKey), QStringLiteral("Phone Books"));
}

TEST_F(SourceListTest, AClickOnARowThatCannotBeSelectedChangesNothing)
{
    show();
    // Forgets the selection reported while showing.
    selections->clear();
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(indexOf(QStringLiteral("Phone Books"))).center());
    // Gives a signal sent later through the event loop the chance to arrive before the spy is
    // found empty.
    QApplication::processEvents();
    EXPECT_EQ(selectedTitle(), QStringLiteral("Private"));
    EXPECT_TRUE(selections->isEmpty());
    // A click leaves the focus where it was.
    field->setFocus();
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(indexOf(QStringLiteral("Faxes"))).center());
    EXPECT_EQ(selectedTitle(), QStringLiteral("Faxes"));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(selections->size(), 1);
}

TEST_F(SourceListTest, WhenTheSelectedRowGoesTheFirstSelectableRowTakesItsPlace)
{
    show();
    ASSERT_TRUE(list->selectObject(item(QStringLiteral("Faxes"), {{QVXSourceListItemBadgeKey, QStringLiteral("1234")}})));
    selections->clear();
    // Index 2 is the faxes row, selected just before.
    list->model()->removeObjectFromSourceTreeAtIndex(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !selections->isEmpty(); }));
    // Lets further events run, so that a second report would be counted below.
    QApplication::processEvents();
    EXPECT_EQ(selectedTitle(), QStringLiteral("Private"));
    // Reported once, with the row that took the place.
    ASSERT_EQ(selections->size(), 1);
    EXPECT_EQ(selections->at(0).at(0).toList().value(0).toMap().value(QVXSourceListItemTitleKey), QStringLiteral("Private"));

    // A badge changes in place; the selection stays.
    selections->clear();
    list->model()->setItemValue(indexOf(QStringLiteral("Private")), QVXSourceListItemBadgeKey, QStringLiteral("3"));
    // An invalid variant removes the key from the item, it does not store an empty badge.
    list->model()->setItemValue(indexOf(QStringLiteral("Answering Machines")), QVXSourceListItemBadgeKey, QVariant());
    EXPECT_EQ(selectedTitle(), QStringLiteral("Private"));
    EXPECT_FALSE(list->model()->item(indexOf(QStringLiteral("Answering Machines"))).contains(QVXSourceListItemBadgeKey));
}

TEST_F(SourceListTest, WorkedByKeyboardTheArrowsPassOverRowsThatCannotBeSelected)
{
    show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(view()->hasFocus());
    QTest::keyClick(view(), Qt::Key_Down);
    // The selection starts at Private, the first selectable row, so one step down reaches its
    // sibling.
    EXPECT_EQ(selectedTitle(), QStringLiteral("Work"));
    QTest::keyClick(view(), Qt::Key_Down);
    // Work is the last child, so the next visible row is the following parent, which can be
    // selected.
    EXPECT_EQ(selectedTitle(), QStringLiteral("Answering Machines"));
    QTest::keyClick(view(), Qt::Key_End);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Faxes"));
    QTest::keyClick(view(), Qt::Key_Home);
    // Home would land on the phone books in row 0, but the selection settles on the first row that
    // can be selected.
    EXPECT_EQ(selectedTitle(), QStringLiteral("Private"));
    // Up from the first child would reach the parent that cannot be selected.
    QTest::keyClick(view(), Qt::Key_Up);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Private"));
    // Left on a child normally moves to its parent; as that one cannot be selected, the selection
    // stays.
    QTest::keyClick(view(), Qt::Key_Left);
    EXPECT_EQ(selectedTitle(), QStringLiteral("Private"));
}

TEST_F(SourceListTest, IconsGivenByNameComeFromTheProvider)
{
    QStringList asked;
    // Records each name it is asked for, so the test can count the calls as well as check the
    // result.
    list->model()->setIconProvider([&](const QVariant &name) {
        asked.append(name.toString());
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    });
    // Stores a plain string under the icon key; the model turns it into an icon when the
    // decoration is requested.
    list->model()->setItemValue(indexOf(QStringLiteral("Faxes")), QVXSourceListNodeIconKey, QStringLiteral("FaxTemplate"));
    const QIcon icon = qvariant_cast<QIcon>(indexOf(QStringLiteral("Faxes")).data(Qt::DecorationRole));
    EXPECT_FALSE(icon.isNull());
    // Exactly one request, with the name unchanged.
    EXPECT_EQ(asked, QStringList{QStringLiteral("FaxTemplate")});
    // Items stay comparable: a named icon is found again.
    EXPECT_TRUE(list->indexOfObject(list->model()->item(indexOf(QStringLiteral("Faxes")))).isValid());
}

} // namespace
