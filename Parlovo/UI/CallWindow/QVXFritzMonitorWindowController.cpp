/*
 * Each controller owns one call window and decides where it appears and when it fades. A record
 * goes to the window first, then showWindow places it if it was hidden and restarts the fade
 * countdown. Fading runs from the timer to the opacity animation to hiding the window, and
 * stopFading breaks that chain at either stage. On closing, the window's position is compared with
 * the one chosen in place(), and a real move is saved in the user defaults that all controllers
 * read.
 */
#include "Parlovo/UI/CallWindow/QVXFritzMonitorWindowController.h"

#include "Parlovo/UI/CallWindow/QVXFritzMonitorWindow.h"
#include "Platform/DesktopServices/X11Desktop.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QScreen>

#include <cmath>
#include <optional>

namespace {

const QString FrameX = QStringLiteral("x");
const QString FrameY = QStringLiteral("y");
const QString FrameWidth = QStringLiteral("width");
const QString FrameHeight = QStringLiteral("height");

// A frame counts only when all four values are present as integers and the size is positive;
// otherwise place() falls back to the corner.
std::optional<QRect> savedFrame()
{
    const QVariantMap saved = UserDefaults::standard()->dictionaryValue(QVXFritzMonitorWindowAutosaveName);
    int values[4] = {};
    int i = 0;
    for (const QString &key : {FrameX, FrameY, FrameWidth, FrameHeight}) {
        bool ok = false;
        values[i++] = saved.value(key).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

void saveFrame(const QRect &frame)
{
    UserDefaults::standard()->setValue(QVXFritzMonitorWindowAutosaveName,
                                       QVariantMap{{FrameX, frame.x()},
                                                   {FrameY, frame.y()},
                                                   {FrameWidth, frame.width()},
                                                   {FrameHeight, frame.height()}});
}

// The screen under the frame's centre decides. A position saved on a screen that is no longer
// connected leads to the primary screen, and with no screen at all the frame itself is returned.
QRect availableGeometryFor(const QRect &frame)
{
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : frame;
}

// A window that would not show on the screen is brought inside it.
QRect insideOf(QRect frame, const QRect &available)
{
    // With 1920 available pixels from 0 and a width of 300, the largest left edge is 1919 - 300 +
    // 1 = 1620, so a window at 1800 moves to 1620. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow; a window wider than the screen
    // is aligned to its left edge.
    frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - frame.height() + 1)));
    return frame;
}

} // namespace

QVXFritzMonitorWindowController::QVXFritzMonitorWindowController(QObject *parent)
    : QObject(parent)
    , m_window(new QVXFritzMonitorWindow(*this))
{
    m_fadeAnimation = new QPropertyAnimation(m_window, "windowOpacity", this);
    m_fadeAnimation->setDuration(FadeMilliseconds);
    m_fadeAnimation->setStartValue(1.0);
    m_fadeAnimation->setEndValue(0.0);
    // Faded out, the window goes: a transparent window would still catch clicks,
    // and without a compositor it never looked transparent at all.
    connect(m_fadeAnimation, &QAbstractAnimation::finished, m_window, &QWidget::hide);
    connect(m_window, &QVXHUDPanel::clicked, this, &QVXFritzMonitorWindowController::stopFading);
    connect(m_window, &QVXHUDPanel::closed, this, &QVXFritzMonitorWindowController::windowClosed);
}

QVXFritzMonitorWindowController::~QVXFritzMonitorWindowController()
{
    // The timer's callback uses the window, so the timer goes first. The QPointer does not own the
    // window, hence the explicit delete.
    m_fadeTimer.reset();
    delete m_window;
}

void QVXFritzMonitorWindowController::setConnection(const QVariantMap &connection)
{
    m_connection = connection;
    m_window->showConnection(connection);
    showWindow();
}

void QVXFritzMonitorWindowController::showWindow()
{
    if (!m_window)
        return;
    // Only a hidden window is placed, so a new record for a visible one does not pull it away from
    // where the user put it.
    if (!m_window->isVisible())
        place();
    // The animation must stop before the opacity is restored, or its next step would overwrite the
    // value. Stopped midway it does not emit finished, so the window is not hidden.
    m_fadeAnimation->stop();
    m_window->setWindowOpacity(1.0);
    if (m_shouldFade)
        startFadeTimer();
    m_window->show();
    // The native window handle is sure to exist only after show().
    X11Desktop::showOnAllDesktops(m_window->windowHandle());
}

void QVXFritzMonitorWindowController::setShouldFadeWindow(bool fade)
{
    const bool changed = fade != m_shouldFade;
    m_shouldFade = fade;
    // Turning fading on for a visible window starts the countdown, while repeating the same
    // setting leaves a running one alone. A hidden window gets its countdown from showWindow.
    if (fade && changed && m_window && m_window->isVisible())
        startFadeTimer();
    else if (!fade || !m_window || !m_window->isVisible())
        stopFading();
}

std::chrono::milliseconds QVXFritzMonitorWindowController::fadeTimeInterval()
{
    const double seconds = UserDefaults::standard()->doubleValue(QVXFritzMonitorFadeIntervalDefaultsKey);
    // The negated comparison also catches NaN. Longer intervals are capped at one day before the
    // conversion, which keeps the result in range; 2.5 becomes 2500 ms.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return DefaultFadeInterval;
    return std::chrono::milliseconds(std::llround(std::min(seconds, 86400.0) * 1000));
}

void QVXFritzMonitorWindowController::close()
{
    if (m_window)
        m_window->close();
}

bool QVXFritzMonitorWindowController::isFading() const
{
    return m_fadeAnimation->state() == QAbstractAnimation::Running;
}

QAbstractAnimation *QVXFritzMonitorWindowController::fadeAnimation() const
{
    return m_fadeAnimation;
}

QRect QVXFritzMonitorWindowController::stackedFrame(QRect frame, const QList<QRect> &others, const QRect &available)
{
    // The limit counts the other windows, this one and two more: two others allow five moves. It
    // guarantees an end to the loop.
    const qsizetype moveLimit = others.size() + 1 + 2;
    bool upward = true;
    for (qsizetype moves = 0; moves < moveLimit; ++moves) {
        const auto overlapped = std::find_if(others.begin(), others.end(),
                                             [&frame](const QRect &other) { return other.intersects(frame); });
        if (overlapped == others.end())
            break;
        // Each move clears one overlapped window and may run into another, so the search starts
        // again. Upward, a frame 80 high over a window at top 900 goes to 900 - 5 - 80 = 815 and
        // covers 815 to 894. Downward, bottom() is the last covered row, so 1 is added before the
        // gap.
        QRect candidate = frame;
        if (upward)
            candidate.moveTop(overlapped->top() - Gap - frame.height());
        else
            candidate.moveTop(overlapped->bottom() + 1 + Gap);
        if (available.contains(candidate)) {
            frame = candidate;
        } else if (upward) {
            // The direction changes once only. The frame restarts just below the top edge, and the
            // next pass checks it for overlaps there.
            upward = false;
            frame.moveTop(available.top() + Gap);
        } else {
            // With no room downward either, the frame stays at its last position, even though it
            // overlaps.
            break;
        }
    }
    return frame;
}

void QVXFritzMonitorWindowController::place()
{
    // The stacking needs the height for the current texts. From a saved frame only the top left
    // corner is used, never the size.
    m_window->adjustSize();
    QRect frame(QPoint(), m_window->size());
    const QRect primary = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    if (const std::optional<QRect> saved = savedFrame()) {
        frame.moveTopLeft(saved->topLeft());
    } else {
        // Until the user chooses, the bottom right corner.
        frame.moveBottomRight(primary.bottomRight() - QPoint(20, 20));
    }
    const QRect available = availableGeometryFor(frame);
    // The frame is brought onto the screen before stacking, which accepts only moves that stay
    // within the available area.
    frame = stackedFrame(insideOf(frame, available), otherCallWindowFrames(), available);
    m_window->move(frame.topLeft());
    m_placedFrame = frame;
}

void QVXFritzMonitorWindowController::startFadeTimer()
{
    m_fadeAnimation->stop();
    // Assigning the new timer destroys the previous one, so the countdown starts from the
    // beginning.
    m_fadeTimer = Clock::current()->createTimer([this] { fadeTimerFired(); });
    m_fadeTimer->start(fadeTimeInterval(), false);
}

void QVXFritzMonitorWindowController::stopFading()
{
    m_fadeTimer.reset();
    m_fadeAnimation->stop();
    if (m_window)
        m_window->setWindowOpacity(1.0);
}

void QVXFritzMonitorWindowController::fadeTimerFired()
{
    if (m_window && m_window->isVisible())
        m_fadeAnimation->start();
}

void QVXFritzMonitorWindowController::windowClosed()
{
    stopFading();
    const QRect frame = m_window->frameGeometry();
    // A shift of exactly 5 px in either direction is not saved, one of 6 px is.
    if (std::abs(frame.x() - m_placedFrame.x()) > SavedAfterMovingMoreThan
        || std::abs(frame.y() - m_placedFrame.y()) > SavedAfterMovingMoreThan)
        saveFrame(frame);
}

QList<QRect> QVXFritzMonitorWindowController::otherCallWindowFrames() const
{
    QList<QRect> frames;
    // Going through the application's top-level widgets finds the windows of other controllers
    // without a shared list.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *other = qobject_cast<QVXFritzMonitorWindow *>(widget);
        if (other && other != m_window && other->isVisible())
            frames.append(other->frameGeometry());
    }
    return frames;
}
