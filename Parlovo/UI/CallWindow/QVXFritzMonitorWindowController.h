#pragma once

#include "Platform/Clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariantMap>

#include <chrono>
#include <memory>

class QAbstractAnimation;
class QPropertyAnimation;
class QVXFritzMonitorWindow;

// Seconds before a call window fades; 0 or unset means 10.
inline const QString QVXFritzMonitorFadeIntervalDefaultsKey = QStringLiteral("de.talvoren.QVXFritzMonitor.FadeInterval");
// Where the user last put a call window ({x, y, width, height}); shared by all of them.
inline const QString QVXFritzMonitorWindowAutosaveName = QStringLiteral("de.talvoren.QVXFritzMonitor");

// One call's window (the application makes one per connection and closes it
// after the call). The window shows where the user last put one; windows of
// calls at the same time stack 5 px apart, upward, and from the top of the
// screen downward once there is no more room above. While fading is on, the
// window fades out over 3 s after the fade interval; a click stops that. A
// window the user moved by more than 5 px keeps that place for all call windows.
class QVXFritzMonitorWindowController : public QObject
{
    Q_OBJECT

public:
    static constexpr int Gap = 5;
    static constexpr int FadeMilliseconds = 3000;
    static constexpr int SavedAfterMovingMoreThan = 5;
    static constexpr std::chrono::seconds DefaultFadeInterval{10};

    explicit QVXFritzMonitorWindowController(QObject *parent = nullptr);
    // Takes the window with it, unshown and unsaved.
    ~QVXFritzMonitorWindowController() override;

    // Keeps the record, shows it and shows the window.
    void setConnection(const QVariantMap &connection);
    QVariantMap connection() const { return m_connection; }
    void showWindow();

    bool shouldFadeWindow() const { return m_shouldFade; }
    void setShouldFadeWindow(bool fade);
    static std::chrono::milliseconds fadeTimeInterval();

    // Closes the window, keeping its place when the user moved it.
    void close();
    void dismissMessage() { close(); }

    QVXFritzMonitorWindow *window() const { return m_window; }
    QRect placedFrame() const { return m_placedFrame; }
    bool isFadeTimerActive() const { return m_fadeTimer && m_fadeTimer->isActive(); }
    bool isFading() const;
    // The 3 s fade-out.
    QAbstractAnimation *fadeAnimation() const;

    // Where a window of `frame` goes among the `others` within `available`:
    // while it overlaps one, it moves past it upward (smaller y), from the top
    // downward once it no longer fits above; at most (call windows + 2) moves,
    // after which it stays where it is.
    static QRect stackedFrame(QRect frame, const QList<QRect> &others, const QRect &available);

private:
    void place();
    void startFadeTimer();
    void stopFading();
    void fadeTimerFired();
    void windowClosed();
    QList<QRect> otherCallWindowFrames() const;

    QVariantMap m_connection;
    QPointer<QVXFritzMonitorWindow> m_window;
    QRect m_placedFrame;
    bool m_shouldFade = false;
    std::unique_ptr<ClockTimer> m_fadeTimer;
    QPropertyAnimation *m_fadeAnimation = nullptr;
};
