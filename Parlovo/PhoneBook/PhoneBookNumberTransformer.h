#pragma once

#include <QList>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariantMap>

// One line of an entry's numbers column: a slot's value, the slot's label,
// and whether the number was found in the address book.
struct PhoneBookNumberLine
{
    QString text;
    QString label; // the localized slot name; empty without labels
    bool lookedUp = false;

    bool operator==(const PhoneBookNumberLine &) const = default;
};

// What the table shows of an entry's numbers: one line per slot with a
// number, for the three-number format in the order work, mobile, home, or the
// one number of the one-number format.
namespace PhoneBookNumberTransformer {

// The lines of `attribute` ("phoneNumber", "speedDial", "vanity"): each slot
// with a number adds its value (a blank where the slot has none for the
// attribute), with the slot's label when `showLabels`.
QList<PhoneBookNumberLine> lines(const QVariantMap &entry, const QString &attribute, bool showLabels);
// The lines as one text, labels in brackets: "030 1234 [work]\n0170 [mobile]".
QString text(const QList<PhoneBookNumberLine> &lines);
// The text lines a row of the entry takes: one per shown number, at least one.
int lineCount(const QVariantMap &entry);

} // namespace PhoneBookNumberTransformer

// Paints an entry's lines for one attribute: labels in the palette's
// placeholder colour, numbers found in the address book in its link colour.
// The entry comes from the index's `entryRole`.
class PhoneBookNumberDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    PhoneBookNumberDelegate(int entryRole, QString attribute, bool showLabels, QObject *parent = nullptr);

    // One line's height and the padding above and below the lines.
    static int lineHeight(const QFontMetrics &metrics);
    static constexpr int Padding = 2;
    static int rowHeight(const QFontMetrics &metrics, int lines);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_entryRole;
    QString m_attribute;
    bool m_showLabels;
};
