#pragma once

#include "tests/fakebox/core/FakeBoxFixture.h"
#include "tests/fakebox/core/FakeBoxService.h"
#include "tests/fakebox/core/ServiceThread.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <chrono>

class ClickToDial;
class QTcpServer;
class QTcpSocket;
class QTimer;

// The box's call monitor on the call-monitor port: every connected client gets
// the event lines the test (or the fixture) plays, as the box writes them:
// "date;TYPE;id;...;" with CR LF. box.json's callMonitor.enabled false starts
// it switched off (refusing). Controls are safe from the test's thread: each
// runs on the service thread and waits for it.
class CallMonitorService final : public FakeBoxService
{
public:
    CallMonitorService();
    ~CallMonitorService() override;

    QString name() const override { return QStringLiteral("call monitor"); }
    VoidResult start(FakeBox &box) override;
    void stop() override;
    QString describe() const override;

    // A script of the fixture's "callmonitor/" folder to every client, one
    // write per line, bytes as they stand in the file.
    VoidResult playScript(const QString &name);
    // The script's lines, for tests that send them one by one.
    Result<QList<QByteArray>> scriptLines(const QString &name) const;
    // One line; CR LF is added.
    void sendLine(const QByteArray &line);
    // Bytes as they stand, in one write.
    void sendRaw(const QByteArray &bytes);
    // Bytes in two writes: the first `at` bytes, then the rest `pause` later.
    void sendSplit(const QByteArray &bytes, int at, std::chrono::milliseconds pause = std::chrono::milliseconds(30));
    // Closes every connection in order (the client reads the end of the stream).
    void closeConnections();
    // Resets every connection (the client reads "connection reset").
    void resetConnections();
    // While set, the port is closed and connections are refused.
    VoidResult setRefusing(bool refusing);
    // While set, clients stay connected but get nothing; what is played meanwhile is lost.
    void setSilent(bool silent);

    int connectionCount() const;
    // Connections accepted since the start.
    int acceptedCount() const;
    // The waits below keep the waiting thread's events going.
    // Waits until at least `count` connections have been accepted since the start.
    bool waitForAccepted(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Waits until exactly `count` clients are connected.
    bool waitForConnections(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    VoidResult listen();
    void followDials(FakeBox &box);
    void accept();
    void writeToClients(const QByteArray &bytes);
    void playLines(const QList<QByteArray> &lines, QTcpSocket *only);
    bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout) const;

    mutable ServiceThread m_thread;
    FakeBoxFixture m_fixture;
    QHostAddress m_address;
    quint16 m_port = 0;
    QTcpServer *m_server = nullptr;
    QObject *m_context = nullptr;
    QList<QTcpSocket *> m_sockets;
    int m_accepted = 0;
    bool m_silent = false;
    // Played to each new client: box.json's callMonitor.onConnect, a line every lineIntervalMs.
    QList<QByteArray> m_onConnect;
    // Played to every client once click-to-dial has dialled: callMonitor.onDial, with
    // "{number}" replaced by the dialled number.
    QList<QByteArray> m_onDial;
    ClickToDial *m_clickToDial = nullptr;
    int m_dialListener = 0;
    std::chrono::milliseconds m_lineInterval{0};
};
