/*
 * Maps animation time to a prefix length of the full text and writes that prefix through the
 * control's "text" property, so the control's class need not be known. The control holds the
 * state: its current text length decides whether a prefix is written.
 */
#include "Parlovo/UI/QVXTextEnterAnimation.h"

#include <QMetaProperty>

#include <cmath>

QVXTextEnterAnimation::QVXTextEnterAnimation(QObject *parent)
    : QAbstractAnimation(parent)
{
}

void QVXTextEnterAnimation::setFullText(const QString &text)
{
    m_fullText = text;
    m_duration = int(text.size()) * MillisecondsPerCharacter;
}

void QVXTextEnterAnimation::startAnimation()
{
    stop();
    // setCurrentProgress() never shortens the text, so a leftover would hold back the typing.
    show(QString());
    start();
}

void QVXTextEnterAnimation::setCurrentProgress(qreal progress)
{
    // With 5 characters, progress 0.5 gives 2.5, rounded to 3.
    const auto count = qsizetype(std::lround(std::clamp(progress, 0.0, 1.0) * double(m_fullText.size())));
    if (count > shownText().size())
        show(m_fullText.left(count));
}

bool QVXTextEnterAnimation::canShowText(const QWidget *control)
{
    if (!control)
        return false;
    const QMetaObject *meta = control->metaObject();
    const int index = meta->indexOfProperty("text");
    return index >= 0 && meta->property(index).isWritable();
}

void QVXTextEnterAnimation::updateCurrentTime(int currentTime)
{
    setCurrentProgress(m_duration > 0 ? qreal(currentTime) / m_duration : 1.0);
}

QString QVXTextEnterAnimation::shownText() const
{
    return m_control ? m_control->property("text").toString() : QString();
}

void QVXTextEnterAnimation::show(const QString &text)
{
    if (m_control) {
        m_control->setProperty("text", text);
        m_control->update();
    }
}
