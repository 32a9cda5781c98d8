/*
 * Keeps two overlays in step with a table: an edit bubble beside the row that the callback names,
 * and an error bubble beside the field that failed. Opening a bubble starts an animation, and the
 * bubble is shown and focused when that finishes. Scrolling, row resizing and filtered events from
 * the table, its viewport and its window lead to reposition(), which places the edit bubble first
 * because the error bubble is measured from it. The rectangles are in the coordinates of the
 * table's window, the parent of both bubbles.
 */
#include "Parlovo/PhoneBook/PhoneBookBubbleOverlay.h"

#include "Library/TalvorenTools/FritzBox/PhoneBook/QVXFritzBoxPhoneBookKeys.h"
#include "Parlovo/PhoneBook/PhoneBookEditBubble.h"
#include "Parlovo/PhoneBook/QVXFloatingTextField.h"
#include "Parlovo/UI/QVXWindowAnimation.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <utility>

namespace {

// Moves the rectangle without resizing it. Left and top are corrected last and so win when it is
// too large: 300 wide in an area from 0 to 199, it first goes to left -100, then back to 0, and
// overflows on the right.
QRect keptInside(QRect rect, const QRect &area)
{
    if (rect.right() > area.right())
        rect.moveRight(area.right());
    if (rect.bottom() > area.bottom())
        rect.moveBottom(area.bottom());
    if (rect.left() < area.left())
        rect.moveLeft(area.left());
    if (rect.top() < area.top())
        rect.moveTop(area.top());
    return rect;
}

} // namespace

PhoneBookBubbleOverlay::PhoneBookBubbleOverlay(QTableView &table, std::function<int()> row, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_row(std::move(row))
{
    connect(m_table.verticalScrollBar(), &QScrollBar::valueChanged, this, &PhoneBookBubbleOverlay::reposition);
    connect(m_table.horizontalScrollBar(), &QScrollBar::valueChanged, this, &PhoneBookBubbleOverlay::reposition);
    connect(m_table.verticalHeader(), &QHeaderView::sectionResized, this, &PhoneBookBubbleOverlay::reposition);
    m_table.viewport()->installEventFilter(this);
    m_table.installEventFilter(this);
}

// The bubbles are children of the table's window, not of this object, so they would outlive it if
// they were not removed here.
PhoneBookBubbleOverlay::~PhoneBookBubbleOverlay()
{
    removeError();
    delete m_animation;
    delete m_bubble;
}

PhoneBookEditBubble *PhoneBookBubbleOverlay::bubble() const
{
    return m_bubble;
}

QVXWindowAnimation *PhoneBookBubbleOverlay::animation() const
{
    return m_animation;
}

PhoneBookErrorBubble *PhoneBookBubbleOverlay::errorBubble() const
{
    return m_errorBubble;
}

QWidget *PhoneBookBubbleOverlay::window() const
{
    return m_table.window();
}

QRect PhoneBookBubbleOverlay::editBubbleGeometry(QSize size, const QRect &row, const QRect &area)
{
    QRect geometry(QPoint(0, 0), size);
    geometry.moveLeft(row.center().x() - size.width() / 2);
    // With the row's top at 50, the area's top at 0 and a bubble 50 high, 0 >= 0 still counts as
    // room: the bubble covers 0 to 49 and ends just above the row.
    if (row.top() - size.height() >= area.top())
        geometry.moveBottom(row.top() - 1);
    else
        geometry.moveTop(row.bottom() + 1);
    return keptInside(geometry, area);
}

QRect PhoneBookBubbleOverlay::errorBubbleGeometry(QSize size, const QRect &field, const QRect &area)
{
    // A field at (100, 40) of 200 x 20 gives the anchor (280, 50).
    const QPoint anchor(field.x() + qRound(0.9 * field.width()), field.y() + qRound(0.5 * field.height()));
    return keptInside(QRect(anchor, size), area);
}

QRect PhoneBookBubbleOverlay::rowRectInWindow(int row) const
{
    QWidget *viewport = m_table.viewport();
    const QRect visible = viewport->rect();
    QRect rect;
    if (row >= 0 && row < m_table.model()->rowCount()) {
        const QRect cell = m_table.visualRect(m_table.model()->index(row, 0));
        // The cell gives the vertical extent alone; left and width come from the viewport, so
        // scrolling sideways does not shift the bubble.
        rect = QRect(visible.left(), cell.top(), visible.width(), cell.height());
    }
    // A row scrolled out of sight keeps its bubble at the edge of the table.
    if (rect.isNull())
        rect = QRect(visible.left(), visible.top(), visible.width(), 1);
    // Top goes first because it is the lower bound for bottom. With a viewport from 0 to 299, a
    // row at 500 shrinks to the one pixel line at 299, and a row ending at -31 to the line at 0.
    rect.setTop(qBound(visible.top(), rect.top(), visible.bottom()));
    rect.setBottom(qBound(rect.top(), rect.bottom(), visible.bottom()));
    return QRect(viewport->mapTo(window(), rect.topLeft()), rect.size());
}

// The row callback must already name the bubble's row, since both the geometry and the growth
// point are taken from it here.
void PhoneBookBubbleOverlay::open(PhoneBookEditBubble *bubble)
{
    close();
    m_bubble = bubble;
    QWidget *top = window();
    // The table may have moved to another window since the last bubble; the filter moves along, so
    // the old window's events no longer count.
    if (m_watchedWindow != top) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    bubble->adjustSize();
    reposition();
    bubble->hide();
    const QRect row = rowRectInWindow(m_row());
    // The growth point is in screen coordinates, unlike the bubble's geometry, which is relative
    // to the window.
    const QPoint growth = top->mapToGlobal(row.center()) - QPoint(GrowthOffset, 0);
    m_animation = QVXWindowAnimation::create({{QVXWindowAnimationTargetKey, QVariant::fromValue<QWidget *>(bubble)},
                                              {QVXWindowAnimationNirvanaPointKey, growth},
                                              {QVXWindowAnimationEffectKey, QVXWindowAnimationFadeInEffect}},
                                             this);
    // A bubble closed, replaced or destroyed before the animation ends must not be shown, so the
    // handler compares it with the current one.
    const QPointer<PhoneBookEditBubble> opened(bubble);
    connect(m_animation, &QAbstractAnimation::finished, this, [this, opened] {
        if (!opened || opened != m_bubble)
            return;
        opened->show();
        opened->raise();
        opened->nameField()->setFocus(Qt::OtherFocusReason);
        emit shown();
    });
    m_animation->startAnimation();
}

void PhoneBookBubbleOverlay::close()
{
    removeError();
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
    m_hiddenWithTable = false;
    if (!m_bubble)
        return;
    // Read before hiding, because hiding a focused widget moves the focus. The table takes it if
    // it was in the bubble or nowhere, but not from another widget the user has gone to.
    const bool hadFocus = m_bubble->isAncestorOf(QApplication::focusWidget());
    m_bubble->hide();
    // Deferred deletion lets close() be called from a handler of the bubble itself.
    m_bubble->deleteLater();
    m_bubble = nullptr;
    if (hadFocus || !QApplication::focusWidget())
        m_table.setFocus(Qt::OtherFocusReason);
}

void PhoneBookBubbleOverlay::reposition()
{
    if (!m_bubble)
        return;
    m_bubble->setGeometry(editBubbleGeometry(m_bubble->sizeHint(), rowRectInWindow(m_row()), window()->rect()));
    placeError();
}

void PhoneBookBubbleOverlay::showError(const QVXError &error)
{
    // Has to come before removeError(), which forgets the error it compares with.
    if (m_errorBubble && m_error && m_error->code() == error.code() && m_error->userInfo() == error.userInfo())
        return;
    removeError();
    if (!m_bubble)
        return;
    m_error = error;
    m_errorField = m_bubble->fieldForError(error.userInfoValue(QVXPBValidationKeyPathKey).toString());
    if (m_errorField) {
        m_errorField->setToolTip(error.localizedDescription());
        m_errorField->setAccessibleDescription(error.localizedDescription());
    }
    m_errorBubble = new PhoneBookErrorBubble(window());
    m_errorBubble->setText(error.localizedDescription());
    placeError();
    // While the table is hidden, the error bubble is prepared but not shown; followTable() shows
    // it when the table returns.
    if (m_hiddenWithTable)
        return;
    m_errorBubble->show();
    m_errorBubble->raise();
}

void PhoneBookBubbleOverlay::removeError()
{
    m_error.reset();
    if (m_errorField) {
        m_errorField->setToolTip(QString());
        m_errorField->setAccessibleDescription(QString());
        m_errorField = nullptr;
    }
    if (m_errorBubble) {
        m_errorBubble->hide();
        m_errorBubble->deleteLater();
        m_errorBubble = nullptr;
    }
}

void PhoneBookBubbleOverlay::followTable(bool shown)
{
    if (!shown) {
        m_hiddenWithTable = m_bubble && m_bubble->isVisible();
        if (m_hiddenWithTable) {
            m_bubble->hide();
            if (m_errorBubble)
                m_errorBubble->hide();
        }
        return;
    }
    // Reading the flag also clears it, so a Show event brings back a bubble only if the table's
    // hiding took it away. The window may have been resized meanwhile, hence the new placement
    // before showing.
    if (!std::exchange(m_hiddenWithTable, false) || !m_bubble)
        return;
    reposition();
    m_bubble->show();
    m_bubble->raise();
    if (m_errorBubble) {
        m_errorBubble->show();
        m_errorBubble->raise();
    }
}

void PhoneBookBubbleOverlay::placeError()
{
    if (!m_errorBubble || !m_bubble)
        return;
    // Without a field for the key path, the bubble's own corner serves.
    const QRect field = m_errorField ? QRect(m_errorField->mapTo(window(), QPoint(0, 0)), m_errorField->size())
                                     : QRect(m_bubble->geometry().topLeft(), QSize(0, 0));
    m_errorBubble->setGeometry(errorBubbleGeometry(m_errorBubble->sizeHint(), field, window()->rect()));
    m_errorBubble->raise();
}

bool PhoneBookBubbleOverlay::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Hide:
    case QEvent::Show:
        // The window shows another view in the table's place: the bubbles go
        // with the table and come back with it.
        if (watched == &m_table)
            followTable(event->type() == QEvent::Show);
        break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::LayoutRequest:
        if (watched == m_watchedWindow || watched == m_table.viewport() || watched == &m_table)
            reposition();
        break;
    default:
        break;
    }
    // Events are watched, not consumed: the base class returns false and they go on to their
    // receiver.
    return QObject::eventFilter(watched, event);
}
