/*
 * Turns an entry's slots into display lines and paints them in a table cell. Both paint and
 * sizeHint get their lines from the same function, while the row height comes from the count of
 * numbers, so columns showing different attributes of one entry agree on height and line position.
 * The delegate keeps no state of the entry; it reads it from the index on each call.
 */
#include "Parlovo/PhoneBook/PhoneBookNumberTransformer.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookEntry.h"
#include "Platform/Localized.h"

#include <QApplication>
#include <QPainter>

using namespace QVXFritzBoxPhoneBookEntry;

namespace PhoneBookNumberTransformer {

namespace {

// The order here is the order of the lines, and the slot names serve as localization keys for the
// labels too.
const QStringList shownSlots{QVXPhoneBookLabelWork, QVXPhoneBookLabelMobile, QVXPhoneBookLabelHome};

PhoneBookNumberLine lineOf(const QVariantMap &slotValues, const QString &attribute)
{
    PhoneBookNumberLine line;
    line.text = slotValues.value(attribute).toString();
    // The presence of the lookup key decides, whatever its value holds.
    line.lookedUp = slotValues.contains(QVXPhoneBookABLookupKey);
    return line;
}

} // namespace

QList<PhoneBookNumberLine> lines(const QVariantMap &entry, const QString &attribute, bool showLabels)
{
    const QVariantMap single = slot(entry, QVXPhoneBookLabelSingleNumber);
    // Any content in the single slot selects the one-number form: exactly one line, without label,
    // even if its text is empty.
    if (!single.isEmpty()) {
        PhoneBookNumberLine line = lineOf(single, attribute);
        // Only the number itself shows that it was found.
        line.lookedUp = line.lookedUp && attribute == QVXPhoneBookPhoneNumberKey;
        return {line};
    }
    QList<PhoneBookNumberLine> shown;
    for (const QString &slotName : shownSlots) {
        const QVariantMap values = slot(entry, slotName);
        // The number decides whether a slot gets a line, also when another attribute is asked for.
        // With numbers for work and home and a vanity code for home alone, the vanity column gives
        // a blank line, then the code, level with the home number.
        if (values.value(QVXPhoneBookPhoneNumberKey).toString().isEmpty())
            continue;
        PhoneBookNumberLine line = lineOf(values, attribute);
        if (line.text.isEmpty()) {
            // The blank keeps the line's place; clearing the flag keeps it from being underlined
            // as a found number.
            line.text = QStringLiteral(" ");
            line.lookedUp = false;
        }
        if (showLabels)
            line.label = Localized::string(slotName);
        shown.append(line);
    }
    return shown;
}

QString text(const QList<PhoneBookNumberLine> &lines)
{
    QStringList texts;
    for (const PhoneBookNumberLine &line : lines)
        texts.append(line.label.isEmpty() ? line.text : QStringLiteral("%1 [%2]").arg(line.text, line.label));
    return texts.join(u'\n');
}

int lineCount(const QVariantMap &entry)
{
    // Counts the three slots only. An entry in the one-number format comes to 0 here and is raised
    // to 1, which fits its single line.
    int count = 0;
    for (const QString &slotName : shownSlots) {
        if (!slotText(entry, slotName, QVXPhoneBookPhoneNumberKey).isEmpty())
            ++count;
    }
    return qMax(1, count);
}

} // namespace PhoneBookNumberTransformer

PhoneBookNumberDelegate::PhoneBookNumberDelegate(int entryRole, QString attribute, bool showLabels, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_entryRole(entryRole)
    , m_attribute(std::move(attribute))
    , m_showLabels(showLabels)
{
}

int PhoneBookNumberDelegate::lineHeight(const QFontMetrics &metrics)
{
    return metrics.lineSpacing();
}

int PhoneBookNumberDelegate::rowHeight(const QFontMetrics &metrics, int lines)
{
    // With a line spacing of 16, three lines take 3 * 16 + 2 * 2 = 52 pixels, and none at all
    // takes 20, as one does.
    return qMax(1, lines) * lineHeight(metrics) + 2 * Padding;
}

void PhoneBookNumberDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Without the text, the style draws just the cell's background and selection; otherwise the
    // model's display text would show beneath the lines painted below.
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const QList<PhoneBookNumberLine> shown =
        PhoneBookNumberTransformer::lines(index.data(m_entryRole).toMap(), m_attribute, m_showLabels);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled
                                           ? (option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive)
                                           : QPalette::Disabled;
    const QColor textColour = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor labelColour = option.palette.color(group, QPalette::PlaceholderText);
    QColor lookedUpColour = option.palette.color(group, QPalette::Link);
    // On the highlight, the palette's link and placeholder colours may be hard to read, so both
    // follow the text colour: labels at 70 percent opacity, found numbers marked by an underline
    // instead.
    if (selected) {
        labelColour = textColour;
        labelColour.setAlphaF(0.7);
        lookedUpColour = textColour;
    }

    const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &background, widget);
    const QFontMetrics metrics(option.font);
    // The view uses the same painter for other cells, so font, pen and clip must be put back by
    // the restore at the end.
    painter->save();
    painter->setFont(option.font);
    painter->setClipRect(option.rect);
    int y = option.rect.top() + Padding;
    for (const PhoneBookNumberLine &line : shown) {
        QRect lineRect(textArea.left(), y, textArea.width(), lineHeight(metrics));
        QFont font = option.font;
        font.setUnderline(line.lookedUp && selected);
        painter->setFont(font);
        painter->setPen(line.lookedUp ? lookedUpColour : textColour);
        // The number has first claim on the width and is elided when too long; the label starts
        // right behind it and gets what is left.
        const QString number = metrics.elidedText(line.text, Qt::ElideRight, lineRect.width());
        painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, number);
        if (!line.label.isEmpty()) {
            painter->setFont(option.font);
            const int after = metrics.horizontalAdvance(number);
            // Moves the left edge alone; the right edge stays at the end of the text area.
            lineRect.setLeft(lineRect.left() + after);
            painter->setPen(labelColour);
            painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              QStringLiteral(" [%1]").arg(line.label));
        }
        y += lineHeight(metrics);
    }
    painter->restore();
}

QSize PhoneBookNumberDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariantMap entry = index.data(m_entryRole).toMap();
    const QList<PhoneBookNumberLine> shown = PhoneBookNumberTransformer::lines(entry, m_attribute, m_showLabels);
    const QFontMetrics metrics(option.font);
    int width = 0;
    for (const PhoneBookNumberLine &line : shown)
        width = qMax(width, metrics.horizontalAdvance(PhoneBookNumberTransformer::text({line})));
    // The height goes by lineCount and not by the lines of this attribute, so the cells of a row
    // ask for the same height. The width gets 2 * 2 + 8 = 12 pixels of room.
    return QSize(width + 2 * Padding + 8, rowHeight(metrics, PhoneBookNumberTransformer::lineCount(entry)));
}
