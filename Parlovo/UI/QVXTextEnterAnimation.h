#pragma once

#include <QAbstractAnimation>
#include <QPointer>
#include <QString>
#include <QWidget>

// Types a text into a control character by character, like a typewriter:
// 0.18 s per character, the shown prefix only ever growing. The control is any
// widget with a writable "text" property.
class QVXTextEnterAnimation : public QAbstractAnimation
{
    Q_OBJECT

public:
    static constexpr int MillisecondsPerCharacter = 180;

    explicit QVXTextEnterAnimation(QObject *parent = nullptr);

    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);
    QWidget *controlView() const { return m_control; }
    void setControlView(QWidget *control) { m_control = control; }

    // Empties the control and types the full text in.
    void startAnimation();
    // Shows the first round(p × length) characters, unless more are shown already.
    void setCurrentProgress(qreal progress);

    int duration() const override { return m_duration; }

    // Whether a control can show a text for this animation.
    static bool canShowText(const QWidget *control);

protected:
    void updateCurrentTime(int currentTime) override;

private:
    QString shownText() const;
    void show(const QString &text);

    QString m_fullText;
    QPointer<QWidget> m_control;
    int m_duration = 0;
};
