#pragma once

#include "Library/TalvorenTools/FritzMonitor/FritzMonitorLineBuffer.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorConnections.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorDelegate.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"
#include "Platform/Clock.h"
#include "Platform/Result.h"
#include "Platform/Subscription.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

class QVXFritzMonitorStream;

// The client of the box's call monitor (TCP port 1012): one line per call
// event, kept as one connection record per call, completed with the caller
// found by the reverse lookup, and reported to the delegate, as the local and
// the distributed notification QVXFritzMonitorConnectionStateChanged, and to the
// call scripts. The monitor reconnects by itself: with a growing pause (1 s,
// doubling to 60 s) after the connection is lost or cannot be made, every
// 1800 s in any case, and 15 s after the computer wakes.
//
// The monitor lives on the main thread (it moves there when made elsewhere);
// its stream, timers and reports run there. Delete it there too, with
// deleteLater() when inside one of its callbacks.
class QVXFritzMonitor : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds ResetInterval{1800};
    static constexpr std::chrono::seconds WakeDelay{15};
    static constexpr std::chrono::seconds FirstRetryDelay{1};
    static constexpr std::chrono::seconds LongestRetryDelay{60};
    // A connection that stayed up this long starts the pauses from the shortest again.
    static constexpr std::chrono::seconds StableConnection{60};
    static constexpr std::chrono::seconds EndedCallLifetime{20};
    // A call whose end never came is forgotten after this.
    static constexpr std::chrono::hours UnendedCallLifetime{24};
    static constexpr int ErrorsBeforePresenting = 10;

    // Nothing without numbering. An empty host means the box's standard host
    // name, else its factory address; nothing when neither is known.
    static std::unique_ptr<QVXFritzMonitor> fritzMonitorWithHost(const QString &host,
                                                                 std::shared_ptr<QVXTelephoneNumbering> numbering);
    static std::unique_ptr<QVXFritzMonitor> fritzMonitorWithTelephoneNumbering(
        std::shared_ptr<QVXTelephoneNumbering> numbering);
    ~QVXFritzMonitor() override;

    // Starts on the main thread without waiting: schedules the reset timer and connects.
    void startMonitoring();
    // Stops the timers and closes the connection; no report follows.
    void stopMonitoring();
    // The connection's state as the stream states go (QVXFritzMonitorStatus);
    // while the monitor waits to reconnect it is an error. Safe from any thread.
    int monitorStatus() const { return m_status.load(); }

    QVXFritzMonitorDelegate *delegate() const { return m_delegate; }
    void setDelegate(QVXFritzMonitorDelegate *delegate) { m_delegate = delegate; }
    std::shared_ptr<QVXTelephoneNumbering> telephoneNumbering() const { return m_numbering; }
    void setTelephoneNumbering(std::shared_ptr<QVXTelephoneNumbering> numbering);
    const QString &boxHost() const { return m_boxHost; }
    // Takes effect at the next connection.
    void setBoxHost(const QString &host) { m_boxHost = host; }
    // Where each report also goes (the user's call scripts); nullptr: nowhere.
    void setCallScripts(std::shared_ptr<QVXFritzMonitorCallScripts> scripts) { m_callScripts = std::move(scripts); }
    // The call scripts installed, as the runner set with setCallScripts lists them.
    QStringList monitorActionsInstalled() const
    {
        return m_callScripts ? m_callScripts->monitorActionsInstalled() : QStringList();
    }

    // Hands an error to the delegate to show: see FritzMonitorErrors::errorToPresent.
    void presentError(const QVXError &error);
    // The user's choice for a monitor error; answers whether it was handled.
    bool attemptRecoveryFromError(const QVXError &error, int optionIndex);

    const QVXFritzMonitorConnections &connections() const { return *m_connections; }
    // Stream errors since the connection was last opened.
    int errorCounter() const { return m_errorCounter; }
    // The pause before the next reconnection attempt, while one is pending.
    std::optional<std::chrono::milliseconds> pendingRetryDelay() const;

private:
    class LookupReceiver;
    struct HostResolution;

    QVXFritzMonitor(QString host, std::shared_ptr<QVXTelephoneNumbering> numbering);

    void start();
    void connectNow();
    void hostResolved(quint64 attempt, const HostResolution &resolution);
    void streamOpened();
    void streamBytes(const QByteArray &bytes);
    void streamEnded();
    void streamFailed(const QVXError &error);
    void countError(const QVXError &error);
    void scheduleReconnect();
    void dropStream();
    void resetTimerFired();
    void woke();
    void processLine(const QByteArray &line);
    void scheduleDrop(const QString &connectionId);
    QString lookupNumberFor(const QString &remoteNumber) const;
    void report(const QVariantMap &connection);
    void updateStatus();

    QString m_boxHost;
    std::shared_ptr<QVXTelephoneNumbering> m_numbering;
    QVXFritzMonitorDelegate *m_delegate = nullptr;
    std::shared_ptr<QVXFritzMonitorCallScripts> m_callScripts;

    std::shared_ptr<QVXFritzMonitorConnections> m_connections;
    std::shared_ptr<LookupReceiver> m_lookupReceiver;

    QVXFritzMonitorStream *m_stream = nullptr;
    FritzMonitorLineBuffer m_lineBuffer;
    QStringList m_hostAddresses;
    bool m_resolving = false;
    quint64 m_connectAttempt = 0;
    QDateTime m_openedAt;

    std::unique_ptr<ClockTimer> m_resetTimer;
    std::unique_ptr<ClockTimer> m_retryTimer;
    std::vector<std::unique_ptr<ClockTimer>> m_dropTimers;
    std::chrono::milliseconds m_nextRetryDelay = FirstRetryDelay;
    std::chrono::milliseconds m_pendingRetryDelay{0};
    int m_errorCounter = 0;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_status{QVXFritzMonitorStatusNotOpen};
    Subscription m_wakeSubscription;
};
