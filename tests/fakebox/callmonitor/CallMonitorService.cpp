/*
 * Plays call-monitor lines to TCP clients from a thread of its own. Starting loads the optional
 * connect and dial scripts, opens the port on the service thread and then hooks into
 * click-to-dial. The server, the sockets and the silent flag are used on that thread, so the
 * controls hand their work to it through invoke. Lines for all clients pass through
 * writeToClients, while the connect script goes to one new client through playLines.
 */
#include "tests/fakebox/callmonitor/CallMonitorService.h"

#include "tests/fakebox/core/ClientSockets.h"
#include "tests/fakebox/core/FakeBox.h"
#include "tests/fakebox/web/WebInterfaceService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>

namespace {

const QString ScriptFolder = QStringLiteral("callmonitor");

QVXError serviceError(const QString &text)
{
    return QVXError(QStringLiteral("FakeBox"), 5, text);
}

// The lines of a script, each with its own line end as it stands in the file.
QList<QByteArray> splitLines(const QByteArray &script)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < script.size()) {
        qsizetype end = script.indexOf('\n', start);
        end = end < 0 ? script.size() : end + 1;
        lines.append(script.mid(start, end - start));
        start = end;
    }
    return lines;
}

} // namespace

CallMonitorService::CallMonitorService() : m_thread(QStringLiteral("fakebox call monitor")) {}

CallMonitorService::~CallMonitorService()
{
    stop();
}

// Both scripts are loaded before the thread starts, so a missing one fails the start before the
// port is opened.
VoidResult CallMonitorService::start(FakeBox &box)
{
    m_fixture = box.fixture();
    m_address = box.address();
    m_port = box.port(NetworkTargets::Port::CallMonitor);
    const QJsonObject settings = m_fixture.description().value(QLatin1String("callMonitor")).toObject();
    if (const QString onConnect = settings.value(QLatin1String("onConnect")).toString(); !onConnect.isEmpty()) {
        const Result<QList<QByteArray>> lines = scriptLines(onConnect);
        if (!lines.ok())
            return lines.error();
        m_onConnect = *lines;
    }
    // Without the setting the interval is 0, which makes playLines write the whole connect script
    // at once.
    m_lineInterval = std::chrono::milliseconds(settings.value(QLatin1String("lineIntervalMs")).toInt(0));
    if (const QString onDial = settings.value(QLatin1String("onDial")).toString(); !onDial.isEmpty()) {
        const Result<QList<QByteArray>> lines = scriptLines(onDial);
        if (!lines.ok())
            return lines.error();
        m_onDial = *lines;
    }
    // A missing setting counts as enabled. When disabled, the thread still runs, so
    // setRefusing(false) can open the port later.
    const bool enabled = settings.value(QLatin1String("enabled")).toBool(true);
    const VoidResult started = m_thread.start([this, enabled](QObject *context) -> VoidResult {
        m_context = context;
        return enabled ? listen() : VoidResult();
    });
    if (started.ok() && !m_onDial.isEmpty())
        followDials(box);
    return started;
}

void CallMonitorService::followDials(FakeBox &box)
{
    const WebInterfaceService *web = box.service<WebInterfaceService>();
    m_clickToDial = web ? web->clickToDial() : nullptr;
    if (!m_clickToDial)
        return;
    // Dials arrive on the web interface's thread; the call is played on this service's.
    m_dialListener = m_clickToDial->addDialListener([this](const ClickToDialEvent &dial) {
        // The replacement works on a copy, so m_onDial keeps its "{number}" for the next dial.
        QList<QByteArray> lines = m_onDial;
        for (QByteArray &line : lines)
            line.replace("{number}", dial.number.toUtf8());
        // Queued, so the dialling thread does not wait for the writes; the lines are captured by
        // value because they outlive this call.
        QMetaObject::invokeMethod(m_context, [this, lines] {
            for (const QByteArray &line : lines)
                writeToClients(line);
        }, Qt::QueuedConnection);
    });
}

void CallMonitorService::stop()
{
    // The listener goes first because it posts to m_context, which is cleared below. Clearing the
    // pointer lets the destructor call stop again after an explicit stop.
    if (m_clickToDial) {
        m_clickToDial->removeDialListener(m_dialListener);
        m_clickToDial = nullptr;
    }
    if (m_thread.isRunning()) {
        m_thread.invoke([this] { abortClientSockets(m_sockets); });
    }
    m_thread.stop();
    m_server = nullptr;
    m_context = nullptr;
}

QString CallMonitorService::describe() const
{
    return QStringLiteral("call monitor on %1:%2%3")
        .arg(m_address.toString())
        .arg(m_port)
        .arg(m_server ? QString() : QStringLiteral(" (switched off)"));
}

// Runs on the service thread, from start or from setRefusing. After a failure m_server is null
// again, the same state as switched off.
VoidResult CallMonitorService::listen()
{
    m_server = new QTcpServer(m_context);
    QObject::connect(m_server, &QTcpServer::newConnection, m_context, [this] { accept(); });
    if (!m_server->listen(m_address, m_port)) {
        const QString why = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return serviceError(
            QStringLiteral("call monitor cannot listen on %1:%2: %3").arg(m_address.toString()).arg(m_port).arg(why));
    }
    return {};
}

void CallMonitorService::accept()
{
    // One newConnection signal can stand for several waiting clients, so the queue is emptied
    // until it yields null.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Never lowered when a client leaves, unlike the size of m_sockets.
        ++m_accepted;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_sockets.append(socket);
        // The box never reads what a client sends.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            m_sockets.removeOne(socket);
            socket->deleteLater();
        });
        if (!m_onConnect.isEmpty())
            playLines(m_onConnect, socket);
    }
}

void CallMonitorService::writeToClients(const QByteArray &bytes)
{
    // Lines played while silent are dropped, not queued for later.
    if (m_silent)
        return;
    for (QTcpSocket *socket : std::as_const(m_sockets)) {
        socket->write(bytes);
        socket->flush();
    }
}

void CallMonitorService::playLines(const QList<QByteArray> &lines, QTcpSocket *only)
{
    if (m_lineInterval.count() <= 0) {
        for (const QByteArray &line : lines) {
            if (!m_silent) {
                only->write(line);
                only->flush();
            }
        }
        return;
    }
    // Paced lines for the demo, over and over while the client stays.
    auto *timer = new QTimer(only);
    // The position is shared between timer ticks. With three lines the indexes run 0, 1, 2, 0; the
    // caller makes sure the list is not empty, as the modulo needs. It advances while silent too,
    // so those lines are skipped.
    auto next = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, only, [this, lines, only, next] {
        if (!m_silent) {
            only->write(lines.at(*next));
            only->flush();
        }
        *next = (*next + 1) % lines.size();
    });
    // The first line comes after one full interval. The timer is a child of the socket and ends
    // with it.
    timer->start(m_lineInterval);
}

Result<QList<QByteArray>> CallMonitorService::scriptLines(const QString &name) const
{
    const std::optional<QByteArray> script = m_fixture.read(name, ScriptFolder);
    if (!script)
        return serviceError(QStringLiteral("no call-monitor script \"%1\" in %2").arg(name, m_fixture.folder()));
    return splitLines(*script);
}

VoidResult CallMonitorService::playScript(const QString &name)
{
    const Result<QList<QByteArray>> lines = scriptLines(name);
    if (!lines.ok())
        return lines.error();
    m_thread.invoke([&] {
        for (const QByteArray &line : *lines)
            writeToClients(line);
    });
    return {};
}

void CallMonitorService::sendLine(const QByteArray &line)
{
    m_thread.invoke([&] { writeToClients(line + "\r\n"); });
}

void CallMonitorService::sendRaw(const QByteArray &bytes)
{
    m_thread.invoke([&] { writeToClients(bytes); });
}

void CallMonitorService::sendSplit(const QByteArray &bytes, int at, std::chrono::milliseconds pause)
{
    const QByteArray first = bytes.left(at);
    const QByteArray rest = bytes.mid(at);
    m_thread.invoke([&] {
        writeToClients(first);
        // The caller gets control back before the rest is sent, so the rest is captured by value.
        // With "ABCDEF" and at = 2, clients get "AB" and, after the pause, "CDEF".
        QTimer::singleShot(pause, m_context, [this, rest] { writeToClients(rest); });
    });
}

void CallMonitorService::closeConnections()
{
    m_thread.invoke([this] {
        for (QTcpSocket *socket : std::as_const(m_sockets))
            socket->disconnectFromHost();
    });
}

void CallMonitorService::resetConnections()
{
    m_thread.invoke([this] {
        // Aborting a socket emits disconnected, whose handler removes it from m_sockets, so the
        // loop walks a copy.
        const QList<QTcpSocket *> sockets = m_sockets;
        for (QTcpSocket *socket : sockets) {
            // Lingering for no time makes the close a reset.
            const linger immediately{1, 0};
            ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
                         sizeof immediately);
            socket->abort();
        }
    });
}

// Repeating the current state changes nothing. Only reopening can fail, and the error from listen
// is then returned.
VoidResult CallMonitorService::setRefusing(bool refusing)
{
    VoidResult result;
    m_thread.invoke([&] {
        if (refusing && m_server) {
            m_server->close();
            // Accepted sockets are children of the server, so deleting it also ends the
            // connections already open.
            delete m_server;
            m_server = nullptr;
        } else if (!refusing && !m_server) {
            result = listen();
        }
    });
    return result;
}

void CallMonitorService::setSilent(bool silent)
{
    m_thread.invoke([&] { m_silent = silent; });
}

int CallMonitorService::connectionCount() const
{
    int count = 0;
    m_thread.invoke([&] { count = static_cast<int>(m_sockets.size()); });
    return count;
}

int CallMonitorService::acceptedCount() const
{
    int count = 0;
    m_thread.invoke([&] { count = m_accepted; });
    return count;
}

bool CallMonitorService::waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout) const
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero timeout.
    while (!condition()) {
        if (timer.elapsed() > timeout.count())
            return false;
        // The waiting thread's own events go on: the client may live there.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

bool CallMonitorService::waitForAccepted(int count, std::chrono::milliseconds timeout) const
{
    // Counts clients that have since left, so a short-lived connection is not missed.
    return waitFor([&] { return acceptedCount() >= count; }, timeout);
}

bool CallMonitorService::waitForConnections(int count, std::chrono::milliseconds timeout) const
{
    return waitFor([&] { return connectionCount() == count; }, timeout);
}
