#pragma once

#include <QAbstractAnimation>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QVariantMap>
#include <QWidget>

// Keys of an animation's description.
inline const QString QVXWindowAnimationTargetKey = QStringLiteral("QVXWindowAnimationTarget"); // QWidget *
// QPoint or QPointF in global coordinates: where the widget grows from or shrinks into.
inline const QString QVXWindowAnimationNirvanaPointKey = QStringLiteral("QVXWindowAnimationNirvanaPoint");
inline const QString QVXWindowAnimationEffectKey = QStringLiteral("QVXWindowAnimationEffect");
inline const QString QVXWindowAnimationFadeInEffect = QStringLiteral("QVXWindowAnimationFadeInEffect");
inline const QString QVXWindowAnimationFadeOutEffect = QStringLiteral("QVXWindowAnimationFadeOutEffect");

// Makes a widget grow out of a point (overshooting a little before it settles)
// or shrink into it, in 0.5 s, ten times slower while Shift is held at the start.
// A snapshot of the widget is painted at the scale around the point: inside the
// parent for a child widget, in a transparent window of its own for a window;
// the real widget shows at the end of a growth and hides at the start of a
// shrinking. Where windows cannot be placed (Wayland) a window just appears or goes.
class QVXWindowAnimation : public QAbstractAnimation
{
    Q_OBJECT

public:
    static constexpr int DefaultMilliseconds = 500;
    static constexpr int SlowMotionFactor = 10;

    // Nothing when the description lacks the target, the point or the effect. A
    // target that is no widget, or a point that is no point, is a programming error.
    static QVXWindowAnimation *create(const QVariantMap &description, QObject *parent = nullptr);
    ~QVXWindowAnimation() override;

    QVariantMap windowAnimation() const { return m_description; }
    QWidget *animatedWindow() const { return m_target; }
    QPointF nirvanaPoint() const { return m_nirvanaPoint; }
    bool isFadeIn() const { return m_fadeIn; }

    int duration() const override { return m_duration; }
    void setDuration(int milliseconds) { m_duration = milliseconds; }

    // Starts the effect the description names; any other effect does nothing.
    void startAnimation();
    // Shows the snapshot at the scale of time progress p.
    void setCurrentProgress(qreal progress);
    // The scale at time progress p: growing p / 0.72 up to 0.8, then settling to
    // exactly 1; shrinking 1 - p; never below 0.01.
    static qreal scaleAt(qreal progress, bool fadeIn);

    // The stand-in that paints the snapshot while the animation runs.
    QWidget *standIn() const { return m_standIn; }
    // The snapshot's rectangle at the current scale, in global coordinates.
    QRectF shownRect() const { return m_shownRect; }

protected:
    void updateCurrentTime(int currentTime) override;
    // Stopped early, the widget still ends as the effect leaves it.
    void updateState(QAbstractAnimation::State newState, QAbstractAnimation::State oldState) override;

private:
    class StandIn;

    QVXWindowAnimation(QVariantMap description, QWidget *target, QPointF point, QString effect, QObject *parent);

    bool canPlaceWindows() const;
    void makeStandIn();
    void end();

    QVariantMap m_description;
    QPointer<QWidget> m_target;
    QPointF m_nirvanaPoint;
    QString m_effect;
    bool m_fadeIn = false;
    int m_duration = DefaultMilliseconds;
    QPixmap m_snapshot;
    QRect m_frame; // the widget's global rectangle at the start
    QRectF m_shownRect;
    QPointer<QWidget> m_standIn;
};
