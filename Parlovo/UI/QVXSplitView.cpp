/*
 * Replaces the splitter's style-drawn handles with ones that fill their exposed area in one flat
 * colour. QSplitter calls createHandle() itself when it needs a handle, so callers only add their
 * widgets.
 */
#include "Parlovo/UI/QVXSplitView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSplitterHandle>

namespace {

class DividerHandle final : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), QVXSplitView::dividerColor());
    }
};

} // namespace

QVXSplitView::QVXSplitView(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    setHandleWidth(1);
    setChildrenCollapsible(false);
}

QSplitterHandle *QVXSplitView::createHandle()
{
    return new DividerHandle(orientation(), this);
}
