#pragma once

#include "Parlovo/UI/QVXTextEnterAnimation.h"

#include <QPointer>
#include <QWidget>

class QParallelAnimationGroup;

// Swaps one control for another with a 0.3 s push: the second control comes in
// from the right and pushes the first out to the left, and back the other way.
// The second control can then type its text in (QVXTextEnterAnimation). Both
// controls are children of the view; the second one gets the first one's
// horizontal place and width, keeps its own height and is centred vertically on it.
class QVXTransformingView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int PushMilliseconds = 300;

    explicit QVXTransformingView(QWidget *parent = nullptr);

    // Takes both controls into the view and shows the initial one.
    void setViews(QWidget *initialView, QWidget *secondaryView);
    QWidget *initialView() const { return m_initial; }
    QWidget *secondaryView() const { return m_secondary; }

    bool isTransformed() const { return m_transformed; }
    // Switches the text in at once instead of typing it.
    bool noTextAnimation() const { return m_noTextAnimation; }
    void setNoTextAnimation(bool off) { m_noTextAnimation = off; }
    // The text the second control shows; empty: the initial control's text.
    QString transformedText() const { return m_transformedText; }
    void setTransformedText(const QString &text) { m_transformedText = text; }
    QVXTextEnterAnimation *enterTextAnimation() const { return m_textAnimation; }
    // Running the push (not the typing).
    bool isPushing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Switches to the other control; a switch still under way ends first.
    void transform();

signals:
    // A switch has ended, its typing included.
    void transformationFinished();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutViews();
    QRect initialGeometry() const;
    QRect secondaryGeometry() const;
    void push(QWidget *incoming, QWidget *outgoing, int direction);
    void pushEnded();
    void finishPush();
    void moveFocusOnFrom(QWidget *control);
    void repairFocus();

    QPointer<QWidget> m_initial;
    QPointer<QWidget> m_secondary;
    bool m_transformed = false;
    bool m_noTextAnimation = false;
    QString m_transformedText;
    QVXTextEnterAnimation *m_textAnimation = nullptr;
    QParallelAnimationGroup *m_push = nullptr;
    QPointer<QWidget> m_outgoing;
    // Where the focus went when it left the initial control, so it can come back.
    QPointer<QWidget> m_focusMovedTo;
    bool m_focusWasInInitial = false;
};
