#include "Parlovo/UI/QVXWindowAnimation.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPainter>

#include <cmath>

namespace {

// The largest scale of a growth, at p = 0.8; the stand-in leaves room for it.
constexpr qreal Overshoot = 0.8 / 0.72;

// The point stays fixed while the rest moves towards or away from it: around (100, 100) at scale
// 0.5, a top left corner at (200, 100) lands on (150, 100).
QRectF scaledAround(const QRectF &rect, const QPointF &point, qreal scale)
{
    return QRectF(point + (rect.topLeft() - point) * scale, rect.size() * scale);
}

} // namespace

// Paints the snapshot where the animation puts it; takes no input.
class QVXWindowAnimation::StandIn final : public QWidget
{
public:
    StandIn(QVXWindowAnimation &animation, QWidget *parent, Qt::WindowFlags flags)
        : QWidget(parent, flags)
        , m_animation(animation)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target = m_animation.m_shownRect.translated(-QPointF(mapToGlobal(QPoint(0, 0))));
        painter.drawPixmap(target, m_animation.m_snapshot, QRectF(m_animation.m_snapshot.rect()));
    }

private:
    QVXWindowAnimation &m_animation;
};

QVXWindowAnimation::QVXWindowAnimation(QVariantMap description, QWidget *target, QPointF point, QString effect,
                                       QObject *parent)
    : QAbstractAnimation(parent)
    , m_description(std::move(description))
    , m_target(target)
    , m_nirvanaPoint(point)
    , m_effect(std::move(effect))
{
}

QVXWindowAnimation::~QVXWindowAnimation()
{
    delete m_standIn;
}

QVXWindowAnimation *QVXWindowAnimation::create(const QVariantMap &description, QObject *parent)
{
    if (!description.contains(QVXWindowAnimationTargetKey) || !description.contains(QVXWindowAnimationNirvanaPointKey)
        || !description.contains(QVXWindowAnimationEffectKey))
        return nullptr;
    auto *target = description.value(QVXWindowAnimationTargetKey).value<QWidget *>();
    Q_ASSERT_X(target, "QVXWindowAnimation::create", "Target must be a widget");
    const QVariant point = description.value(QVXWindowAnimationNirvanaPointKey);
    const bool isPoint = point.metaType() == QMetaType::fromType<QPoint>() || point.metaType() == QMetaType::fromType<QPointF>();
    Q_ASSERT_X(isPoint, "QVXWindowAnimation::create", "Nirvana point must be a point");
    // Where assertions are compiled out, the errors checked above end here with a null result.
    if (!target || !isPoint)
        return nullptr;
    return new QVXWindowAnimation(description, target, point.toPointF(),
                                  description.value(QVXWindowAnimationEffectKey).toString(), parent);
}

qreal QVXWindowAnimation::scaleAt(qreal progress, bool fadeIn)
{
    qreal scale = 0;
    // Both branches meet at 0.8: 0.8 / 0.72 and 0.8 / (0.32 + 0.4) are each about 1.11. At 1 the
    // second gives 0.8 / 0.8 = 1.
    if (fadeIn)
        scale = progress < 0.8 ? progress / 0.72 : 0.8 / (0.4 * progress + 0.4);
    else
        scale = 1 - progress;
    return scale <= 0 ? 0.01 : scale;
}

void QVXWindowAnimation::startAnimation()
{
    if (!m_target || (m_effect != QVXWindowAnimationFadeInEffect && m_effect != QVXWindowAnimationFadeOutEffect))
        return;
    if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)
        m_duration *= SlowMotionFactor;
    m_fadeIn = m_effect == QVXWindowAnimationFadeInEffect;
    if (!canPlaceWindows()) {
        // The window appears or goes at once.
        m_duration = 0;
        m_target->setVisible(m_fadeIn);
        // A run of zero length finishes immediately, so finished() is still emitted.
        start();
        return;
    }
    // A widget not shown before may lack its final style and layout; both are settled so that the
    // snapshot matches what will appear.
    m_target->ensurePolished();
    if (m_target->layout())
        m_target->layout()->activate();
    m_snapshot = m_target->grab();
    // A window's geometry is already global, while a child's position is relative to its parent
    // and has to be mapped.
    m_frame = m_target->isWindow() ? m_target->geometry()
                                   : QRect(m_target->parentWidget()->mapToGlobal(m_target->pos()), m_target->size());
    makeStandIn();
    if (!m_fadeIn)
        m_target->hide();
    setCurrentProgress(0);
    m_standIn->show();
    m_standIn->raise();
    start();
}

void QVXWindowAnimation::setCurrentProgress(qreal progress)
{
    m_shownRect = scaledAround(QRectF(m_frame), m_nirvanaPoint, scaleAt(progress, m_fadeIn));
    if (m_standIn)
        m_standIn->update();
    if (progress >= 1)
        end();
}

void QVXWindowAnimation::updateCurrentTime(int currentTime)
{
    setCurrentProgress(m_duration > 0 ? qreal(currentTime) / m_duration : 1.0);
}

void QVXWindowAnimation::updateState(QAbstractAnimation::State newState, QAbstractAnimation::State oldState)
{
    QAbstractAnimation::updateState(newState, oldState);
    // After a full run end() has already cleared m_standIn, so this acts only on an early stop.
    if (newState == QAbstractAnimation::Stopped && m_standIn)
        end();
}

bool QVXWindowAnimation::canPlaceWindows() const
{
    return !m_target->isWindow() || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void QVXWindowAnimation::makeStandIn()
{
    // Room for the whole course: the widget, the point and the overshoot.
    const QRectF course = QRectF(m_frame)
                              .united(scaledAround(QRectF(m_frame), m_nirvanaPoint, Overshoot))
                              .united(QRectF(m_nirvanaPoint, QSizeF(1, 1)));
    if (m_target->isWindow()) {
        m_standIn = new StandIn(*this, nullptr,
                                Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                    | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint);
        m_standIn->setGeometry(course.toAlignedRect());
    } else {
        QWidget *parent = m_target->parentWidget();
        m_standIn = new StandIn(*this, parent, Qt::Widget);
        // Covers the whole parent; whatever the growth would show beyond the parent's edges is
        // clipped.
        m_standIn->setGeometry(parent->rect());
    }
}

void QVXWindowAnimation::end()
{
    // After a shrinking the target simply stays hidden, as it has been since the start.
    if (m_target && m_fadeIn) {
        m_target->show();
        m_target->raise();
    }
    if (m_standIn) {
        m_standIn->hide();
        m_standIn->deleteLater();
        // Deletion is deferred, but the pointer is cleared now so that updateState() does not call
        // end() a second time.
        m_standIn = nullptr;
    }
}
