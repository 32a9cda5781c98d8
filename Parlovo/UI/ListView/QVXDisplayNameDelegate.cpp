/*
 * Draws a display name as a row of runs, each with its own weight and colour, inside an otherwise
 * normal item. The style draws the item without text, then paint adds the runs from left to right;
 * sizeHint measures them with the same fonts, so the hint fits what is drawn.
 */
#include "Parlovo/UI/ListView/QVXDisplayNameDelegate.h"

#include "Parlovo/Store/DisplayName.h"
#include "Parlovo/Store/StoreTableModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {

// The weight is set either way, so a bold base font does not make a normal run bold.
QFont fontOf(const QFont &base, const DisplayName::Run &run)
{
    QFont font = base;
    font.setBold(run.bold);
    return font;
}

} // namespace

void QVXDisplayNameDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const DisplayName name = qvariant_cast<DisplayName>(index.data(StoreTableModel::DisplayNameRole));
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // Where the style would put the plain text; the runs are drawn there instead.
    opt.text = name.plainText();
    opt.features |= QStyleOptionViewItem::HasDisplay;
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, -2, 0);
    // The text was needed only to find its rectangle. Cleared, it leaves the style to draw the
    // background, selection and icon, without a second copy under the runs.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setClipRect(text);
    int x = text.left();
    for (const DisplayName::Run &run : name.runs()) {
        const QFont font = fontOf(opt.font, run);
        const QFontMetrics metrics(font);
        const int room = text.right() - x;
        if (room <= 0)
            break;
        const QString shown = metrics.elidedText(run.text, Qt::ElideRight, room);
        QColor color = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        // In a selected row grey runs take the highlighted text colour like the others.
        if (run.grey && !selected)
            color = opt.palette.color(group, QPalette::PlaceholderText);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(QRect(x, text.top(), room, text.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += metrics.horizontalAdvance(shown);
        // A shortened run has used up the room, so nothing may follow its ellipsis.
        if (shown != run.text)
            break;
    }
    painter->restore();
}

QSize QVXDisplayNameDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const DisplayName name = qvariant_cast<DisplayName>(index.data(StoreTableModel::DisplayNameRole));
    // The 4 px are the two insets of 2 px that paint takes off the text rectangle: runs of 60 and
    // 30 px need 94. The style's own hint wins when it is wider.
    int width = 4;
    for (const DisplayName::Run &run : name.runs())
        width += QFontMetrics(fontOf(option.font, run)).horizontalAdvance(run.text);
    size.setWidth(std::max(size.width(), width));
    return size;
}
