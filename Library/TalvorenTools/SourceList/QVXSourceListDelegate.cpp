/*
 * Paints one row at a time by narrowing a rectangle. The style first draws the ground; a group row
 * then gets just its title, while on other rows the badge takes space from the right and the icon
 * from the left, and the title is elided to what remains. The badge is measured and drawn with the
 * same badgeFont, so its text fits the rectangle that badgeRect works out.
 */
#include "Library/TalvorenTools/SourceList/QVXSourceListDelegate.h"

#include "Library/TalvorenTools/SourceList/QVXSourceListModel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr qreal iconSize = 16;
constexpr qreal iconGap = 3;
constexpr qreal textInset = 2;
constexpr qreal badgeGap = 4;

QFont smallFont()
{
    QFont font = QApplication::font();
    // Scales with the application's font: 13 points give 11.
    font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
    return font;
}

} // namespace

QVXSourceListDelegate::QVXSourceListDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QFont QVXSourceListDelegate::badgeFont()
{
    QFont font = smallFont();
    font.setBold(true);
    return font;
}

QRectF QVXSourceListDelegate::badgeRect(const QRectF &row, const QString &badge)
{
    if (badge.isEmpty())
        return QRectF();
    // For a row 200 wide and 22 high at the origin, a text 30 wide gives a width of 38, a height
    // of 16, x = 200 - 4 - 38 = 158 and y = 3. A text 10 wide would need 18 and gets 20.
    const qreal width = std::max<qreal>(20, QFontMetricsF(badgeFont()).horizontalAdvance(badge) + 8);
    const qreal height = std::max<qreal>(0, row.height() - 6);
    const qreal x = row.right() - badgeGap - width;
    const qreal y = row.top() + std::ceil((row.height() - height) / 2);
    return QRectF(x, y, width, height);
}

QSize QVXSourceListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // At least 22 high, which leaves 16 for the badge.
    size.setHeight(std::max(size.height(), int(iconSize) + 6));
    return size;
}

void QVXSourceListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const bool selected = opt.state & QStyle::State_Selected;
    // The view's own option leaves out whether its window is active.
    const bool active = widget ? widget->isActiveWindow() : bool(opt.state & QStyle::State_Active);

    painter->save();
    // The row's ground: selection or nothing, without the style's text and icon.
    opt.text.clear();
    opt.icon = QIcon();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    QRectF rect = opt.rect;
    // Taken from the index, as the option's text has just been cleared.
    const QString title = index.data(Qt::DisplayRole).toString();
    // Disabled is tested first, so a disabled row keeps its disabled colours in an active window
    // too.
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : active                             ? QPalette::Active
                                                                            : QPalette::Inactive;
    const QColor textColor = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);

    if (index.data(QVXSourceListModel::IsGroupHeaderRole).toBool()) {
        QFont font = smallFont();
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(selected ? textColor : opt.palette.color(group, QPalette::PlaceholderText));
        const QRectF textRect = rect.adjusted(textInset, 0, -textInset, 0);
        // Elided after the change to capitals, whose width differs from that of the original
        // letters.
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(font).elidedText(title.toUpper(), Qt::ElideRight, textRect.width()));
        painter->restore();
        return;
    }

    const QString badge = m_noBadges ? QString() : index.data(QVXSourceListModel::BadgeRole).toString();
    const QRectF badgeArea = badgeRect(rect, badge);
    // Also empty for a row no more than 6 high, where the badge's height comes to 0; the title
    // then keeps the full width.
    if (!badgeArea.isEmpty()) {
        paintBadge(painter, badgeArea, badge, selected, active);
        // The title ends before the badge instead of running beneath it.
        rect.setRight(badgeArea.left());
    }

    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    if (!icon.isNull()) {
        // In a row 22 high the icon starts at -1 + 3 = 2 below the top and ends at 18.
        const QRectF iconRect(rect.left() + iconGap, rect.top() - 1 + std::ceil((rect.height() - iconSize) / 2), iconSize,
                              iconSize);
        icon.paint(painter, iconRect.toRect(), Qt::AlignCenter,
                   !(opt.state & QStyle::State_Enabled) ? QIcon::Disabled : selected ? QIcon::Selected : QIcon::Normal);
        // Moves the left edge by 19, to the icon's right side; textInset then puts the title 21
        // from the row's edge.
        rect.setLeft(rect.left() + iconSize + iconGap);
    }

    painter->setFont(opt.font);
    painter->setPen(textColor);
    const QRectF textRect = rect.adjusted(textInset, 0, -textInset, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetricsF(opt.font).elidedText(title, Qt::ElideRight, textRect.width()));
    painter->restore();
}

void QVXSourceListDelegate::paintBadge(QPainter *painter, const QRectF &rect, const QString &badge, bool selected,
                                       bool active) const
{
    // Half the height makes the ends semicircles: a badge of 20 by 16 has a radius of 8 and 4 of
    // straight edge between them.
    const qreal radius = rect.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);

    // The digits as outlines, so they can be cut out of the badge.
    QPainterPath digits;
    digits.addText(0, 0, badgeFont(), badge);
    const QRectF bounds = digits.boundingRect();
    // The outlines were laid out around a baseline at the origin; matching the centres of the
    // bounds centres the visible digits, whatever the font's ascent.
    digits.translate(rect.center() - bounds.center());

    // Keeps antialiasing and the missing pen from reaching the icon and title that paint draws
    // next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (selected) {
        // A point inside a digit lies in both the badge and the digit, an even count, so it stays
        // unfilled and the row's ground shows through. The hole of a "0" counts three and is
        // filled white.
        shape.setFillRule(Qt::OddEvenFill);
        shape.addPath(digits);
        painter->fillPath(shape, Qt::white);
    } else {
        painter->fillPath(shape, active ? badgeColor() : inactiveBadgeColor());
        painter->fillPath(digits, Qt::white);
    }
    painter->restore();
}
