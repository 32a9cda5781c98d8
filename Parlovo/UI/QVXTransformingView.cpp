/*
 * Slides two child widgets past each other with a pair of parallel position animations.
 * transform() prepares the text and the focus, then push() starts the slide; when it finishes,
 * pushEnded() hides the outgoing control, restores the resting places and either starts the typing
 * or reports the end. m_transformed flips once the slide has started, and pushEnded() reads it to
 * tell the direction. Resizing, new views and a new switch call finishPush() first, so no slide
 * runs on over changed geometry.
 */
#include "Parlovo/UI/QVXTransformingView.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace {

bool takesTabFocus(const QWidget *widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

bool hasFocusWithin(const QWidget *widget)
{
    // The window remembers its focus widget even while it is inactive, so this also works in the
    // background.
    const QWidget *focus = widget->window()->focusWidget();
    return focus && (focus == widget || widget->isAncestorOf(focus));
}

} // namespace

QVXTransformingView::QVXTransformingView(QWidget *parent)
    : QWidget(parent)
    , m_textAnimation(new QVXTextEnterAnimation(this))
    , m_push(new QParallelAnimationGroup(this))
{
    connect(m_push, &QAbstractAnimation::finished, this, &QVXTransformingView::pushEnded);
    // With typing, the end of the typing ends the switch; in the other cases pushEnded() emits the
    // signal itself.
    connect(m_textAnimation, &QAbstractAnimation::finished, this, &QVXTransformingView::transformationFinished);
}

void QVXTransformingView::setViews(QWidget *initialView, QWidget *secondaryView)
{
    finishPush();
    m_initial = initialView;
    m_secondary = secondaryView;
    m_transformed = false;
    if (m_initial) {
        m_initial->setParent(this);
        // setParent() hides a widget, so it has to be shown again.
        m_initial->show();
    }
    if (m_secondary) {
        m_secondary->setParent(this);
        m_secondary->hide();
    }
    m_textAnimation->setControlView(m_secondary);
    if (!QVXTextEnterAnimation::canShowText(m_secondary))
        m_noTextAnimation = true;
    layoutViews();
    updateGeometry();
}

bool QVXTransformingView::isPushing() const
{
    return m_push->state() == QAbstractAnimation::Running;
}

QSize QVXTransformingView::sizeHint() const
{
    QSize size;
    for (const QWidget *view : {m_initial.data(), m_secondary.data()}) {
        if (view)
            size = size.expandedTo(view->sizeHint());
    }
    return size.isValid() ? size : QWidget::sizeHint();
}

QSize QVXTransformingView::minimumSizeHint() const
{
    QSize size(0, 0);
    for (const QWidget *view : {m_initial.data(), m_secondary.data()}) {
        if (view)
            size = size.expandedTo(view->minimumSizeHint());
    }
    return size;
}

void QVXTransformingView::transform()
{
    if (!m_initial || !m_secondary)
        return;
    finishPush();
    if (!m_transformed) {
        // Recorded before the focus moves, because repairFocus() needs it on the way back.
        m_focusWasInInitial = hasFocusWithin(m_initial);
        if (m_focusWasInInitial)
            moveFocusOnFrom(m_initial);
        QString text = m_transformedText;
        if (text.isEmpty())
            text = m_initial->property("text").toString();
        if (m_noTextAnimation) {
            m_secondary->setProperty("text", text);
        } else {
            m_textAnimation->stop();
            m_textAnimation->setFullText(text);
            m_textAnimation->setCurrentTime(0);
            // The control slides in empty; pushEnded() starts the typing.
            m_secondary->setProperty("text", QString());
        }
        push(m_secondary, m_initial, +1);
    } else {
        // Stopping before the end emits no finished(), so an interrupted typing does not report a
        // completed switch.
        m_textAnimation->stop();
        push(m_initial, m_secondary, -1);
    }
    m_transformed = !m_transformed;
}

void QVXTransformingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The running animations still aim at positions for the old size, so they must end before the
    // new layout.
    finishPush();
    layoutViews();
}

void QVXTransformingView::layoutViews()
{
    if (m_initial)
        m_initial->setGeometry(initialGeometry());
    if (m_secondary)
        m_secondary->setGeometry(secondaryGeometry());
}

QRect QVXTransformingView::initialGeometry() const
{
    // In a view 40 high, a control 24 high sits at y = 8; a taller hint is cut to the view's
    // height.
    const int height = std::min(this->height(), m_initial->sizeHint().height());
    return QRect(0, (this->height() - height) / 2, width(), std::max(height, 0));
}

QRect QVXTransformingView::secondaryGeometry() const
{
    const QRect initial = m_initial ? initialGeometry() : rect();
    // The height is not limited to the initial control's: beside one at y = 8 and 24 high, a
    // control 30 high sits at y = 5.
    const int height = m_secondary->sizeHint().height();
    return QRect(initial.x(), initial.y() + (initial.height() - height) / 2, initial.width(), height);
}

// direction +1: the incoming control comes from the right; -1: from the left.
void QVXTransformingView::push(QWidget *incoming, QWidget *outgoing, int direction)
{
    const QRect incomingEnd = incoming == m_initial ? initialGeometry() : secondaryGeometry();
    const QRect outgoingStart = outgoing->geometry();
    // In a view 200 wide, direction +1 moves the incoming control from x = 200 to 0 and the
    // outgoing one from 0 to -200. Equal distances and durations keep them side by side.
    const int distance = width() * direction;

    incoming->setGeometry(incomingEnd.translated(distance, 0));
    incoming->show();
    incoming->raise();
    m_outgoing = outgoing;

    // The group is reused; clear() deletes the previous pair of animations.
    m_push->clear();
    auto *in = new QPropertyAnimation(incoming, "pos", m_push);
    in->setDuration(PushMilliseconds);
    in->setStartValue(incomingEnd.topLeft() + QPoint(distance, 0));
    in->setEndValue(incomingEnd.topLeft());
    auto *out = new QPropertyAnimation(outgoing, "pos", m_push);
    out->setDuration(PushMilliseconds);
    out->setStartValue(outgoingStart.topLeft());
    out->setEndValue(outgoingStart.topLeft() - QPoint(distance, 0));
    m_push->addAnimation(in);
    m_push->addAnimation(out);
    m_push->start();
}

void QVXTransformingView::pushEnded()
{
    if (m_outgoing)
        m_outgoing->hide();
    m_outgoing = nullptr;
    // The outgoing control stopped one width outside the view; now that it is hidden, it goes back
    // to its resting place.
    layoutViews();
    if (m_transformed) {
        if (m_noTextAnimation)
            emit transformationFinished();
        else
            m_textAnimation->startAnimation();
    } else {
        repairFocus();
        emit transformationFinished();
    }
}

void QVXTransformingView::finishPush()
{
    // Jumping to the end emits finished(), which runs pushEnded() before this returns; stop()
    // alone would leave the controls halfway.
    if (m_push->state() == QAbstractAnimation::Running)
        m_push->setCurrentTime(m_push->duration());
}

void QVXTransformingView::moveFocusOnFrom(QWidget *control)
{
    // The focus chain is a ring, so the walk ends on returning to the control. Its own children
    // are skipped because they are hidden along with it.
    for (QWidget *next = control->nextInFocusChain(); next && next != control; next = next->nextInFocusChain()) {
        if (next != m_secondary && !control->isAncestorOf(next) && takesTabFocus(next)) {
            next->setFocus(Qt::TabFocusReason);
            m_focusMovedTo = next;
            return;
        }
    }
    control->window()->setFocus(Qt::OtherFocusReason);
    m_focusMovedTo = control->window();
}

void QVXTransformingView::repairFocus()
{
    if (!m_focusWasInInitial)
        return;
    m_focusWasInInitial = false;
    const QWidget *focus = window()->focusWidget();
    const bool stillWhereWeLeftIt = focus == m_focusMovedTo;
    // If the user has meanwhile moved the focus to another usable widget, it stays there.
    if (!focus || stillWhereWeLeftIt || !focus->isVisible() || !focus->isEnabled())
        m_initial->setFocus(Qt::OtherFocusReason);
}
