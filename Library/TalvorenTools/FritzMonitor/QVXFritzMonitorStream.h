#pragma once

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Platform/Clock.h"
#include "Platform/QVXError.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <chrono>
#include <memory>

class QSocketNotifier;

// The TCP connection to the box's call-monitor port, read-only, on the thread
// that owns it. Failures are POSIX errors with the system's code, so the
// monitor can tell a refused or reset connection from the box closing it.
// TCP keep-alive probes an idle connection, so a box that vanished without
// closing it is noticed within about two minutes.
class QVXFritzMonitorStream : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds DefaultConnectTimeout{15};

    explicit QVXFritzMonitorStream(QObject *parent = nullptr);
    ~QVXFritzMonitorStream() override;

    // Starts connecting; the outcome arrives as opened() or errorOccurred(), never
    // before this returns. The time-out runs on Clock::current().
    void open(const QHostAddress &address, quint16 port,
              std::chrono::milliseconds connectTimeout = DefaultConnectTimeout);
    // Closes without a signal.
    void close();

    QVXFritzMonitorStatus status() const { return m_status; }
    const QVXError &error() const { return m_error; }

signals:
    void opened();
    void bytesAvailable(const QByteArray &bytes);
    // The box closed the connection.
    void endEncountered();
    void errorOccurred(const QVXError &error);

private:
    void connectFinished();
    void readAvailable();
    void fail(int errnoValue, const QString &context);
    void releaseSocket();

    int m_fd = -1;
    quint64 m_attempt = 0; // outcomes of earlier attempts are ignored
    QVXFritzMonitorStatus m_status = QVXFritzMonitorStatusNotOpen;
    QVXError m_error;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    std::unique_ptr<ClockTimer> m_connectTimer;
};
