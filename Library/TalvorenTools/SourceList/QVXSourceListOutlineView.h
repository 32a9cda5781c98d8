#pragma once

#include <QTreeView>

// The outline of a source list. Rows marked "noDisclosure" show no
// disclosure triangle and stay expanded whatever the mouse or keyboard does;
// rows that cannot be selected are passed over by the arrow keys and a click
// on one changes no selection. It takes the keyboard focus by Tab only, so a
// click leaves the focus where it was.
class QVXSourceListOutlineView : public QTreeView
{
    Q_OBJECT

public:
    explicit QVXSourceListOutlineView(QWidget *parent = nullptr);

    bool isNoDisclosure(const QModelIndex &index) const;
    bool isSelectable(const QModelIndex &index) const;

protected:
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // The first (forwards) or last selectable row at or after/before `from` in display order.
    QModelIndex selectableFrom(const QModelIndex &from, bool forwards) const;
    bool onBranch(const QModelIndex &index, const QPoint &position) const;

    bool m_pressIgnored = false;
};
