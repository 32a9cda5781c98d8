#pragma once

#include <QTableView>

#include <functional>

class QMimeData;

// The table of a list, worked by keyboard as the lists are: Space previews
// (where the list previews), Return opens, Delete deletes, the Menu key and
// Shift+F10 open the context menu at the current row. Tab leaves the table.
// Rows can be dragged out as files, with the copy action only.
class QVXQLTableView : public QTableView
{
    Q_OBJECT

public:
    explicit QVXQLTableView(QWidget *parent = nullptr);

    // Space asks for a preview (else it does what a table does with it).
    void setHandlesPreview(bool handles) { m_handlesPreview = handles; }
    bool handlesPreview() const { return m_handlesPreview; }
    // What a drag of the selected rows carries; null or nothing: no drag.
    using DragData = std::function<QMimeData *()>;
    void setDragData(DragData data);

signals:
    void previewRequested();
    void openRequested();
    void deleteRequested();
    // At a place on the screen.
    void contextMenuRequested(const QPoint &globalPosition);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QPoint currentRowPosition() const;
    int firstShownColumn() const;

    bool m_handlesPreview = false;
    DragData m_dragData;
};
