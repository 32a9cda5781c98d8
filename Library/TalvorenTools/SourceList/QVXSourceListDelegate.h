#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStyledItemDelegate>

// Draws a source-list row: its icon and title, and on the right its badge, a
// rounded count in white on blue (grey while the window is not active), or a
// white badge with the count cut out on a selected row. Group rows show their
// title in capitals, without icon. With noBadges no badge is drawn.
class QVXSourceListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit QVXSourceListDelegate(QObject *parent = nullptr);

    bool noBadges() const { return m_noBadges; }
    void setNoBadges(bool noBadges) { m_noBadges = noBadges; }

    // The application's font in bold at the small size.
    static QFont badgeFont();
    static QColor badgeColor() { return QColor(133, 151, 187); }
    static QColor inactiveBadgeColor() { return QColor(154, 154, 154); }
    // The badge of a row rectangle: at least 20 wide, else its text's width
    // plus 8; 6 less high than the row, 4 in from its right edge. Empty
    // without text.
    static QRectF badgeRect(const QRectF &row, const QString &badge);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintBadge(QPainter *painter, const QRectF &rect, const QString &badge, bool selected, bool active) const;

    bool m_noBadges = false;
};
