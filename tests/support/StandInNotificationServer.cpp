/*
 * Answers the desktop notification interface on a bus and keeps what it receives for the test to
 * inspect. D-Bus calls reach the exported object on a separate thread; it converts the arguments
 * and passes them to the server, which stores them and assigns ids. The lists and the id counter
 * are shared between that thread and the test, so they are touched under m_mutex. Signals travel
 * the other way, sent by the object through the named connection.
 */
#include "tests/support/StandInNotificationServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>
#include <QThread>
#include <QUuid>

namespace {

const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

// The image-data hint (iiibiiay) back into an image.
QImage imageFrom(const QDBusArgument &argument)
{
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool alpha = false;
    int bitsPerSample = 0;
    int channels = 0;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> rowStride >> alpha >> bitsPerSample >> channels >> bytes;
    argument.endStructure();
    // The size check keeps QImage from reading past the received bytes: with a row stride of 8 and
    // a height of 2, at least 16 bytes are needed. Widening to qsizetype keeps the product from
    // overflowing an int. Data that fails gives a null image.
    if (width <= 0 || height <= 0 || bitsPerSample != 8 || bytes.size() < qsizetype(rowStride) * height)
        return {};
    const QImage view(reinterpret_cast<const uchar *>(bytes.constData()), width, height, rowStride,
                      alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // The view only points into the local byte array, so a deep copy is needed for the image to
    // outlive this function.
    return view.copy();
}

} // namespace

// The object on the bus; QtDBus calls its slots on the server's thread.
class StandInNotificationServerObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    StandInNotificationServerObject(StandInNotificationServer &server, QString connectionName)
        : m_server(server), m_connectionName(std::move(connectionName))
    {
    }

    // Not a slot, so ExportAllSlots does not offer it to bus clients.
    void emitClosed(uint id, uint reason)
    {
        QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, Interface, QStringLiteral("NotificationClosed"));
        signal << id << reason;
        // Constructing a QDBusConnection from a name picks up the connection the server opened,
        // rather than making a new one.
        QDBusConnection(m_connectionName).send(signal);
    }

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &hints, int expireTimeout)
    {
        StandInNotificationServer::Notification notification;
        notification.received = std::chrono::steady_clock::now();
        notification.appName = appName;
        notification.replacesId = replacesId;
        notification.summary = summary;
        notification.body = body;
        notification.expireTimeout = expireTimeout;
        for (auto it = hints.begin(); it != hints.end(); ++it) {
            // QtDBus hands over structures it has no type for as a raw QDBusArgument. Any such
            // hint is read as image data, whatever its key; plain values are stored unchanged.
            if (it.value().canConvert<QDBusArgument>())
                notification.hints.insert(it.key(), imageFrom(it.value().value<QDBusArgument>()));
            else
                notification.hints.insert(it.key(), it.value());
        }
        return m_server.take(notification);
    }

    void CloseNotification(uint id)
    {
        // Recorded before the signal goes out, so a test that reacts to the signal already finds
        // the request. Reason 3 stands for a close by this call in the notification specification.
        m_server.takeClose(id);
        emitClosed(id, 3);
    }

    QStringList GetCapabilities() { return m_server.capabilities(); }

    // QtDBus turns the return value into the first output argument and the non-const references
    // into the following ones, so the parameter order is part of the D-Bus signature.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("parlovo tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("stand-in notification server");
    }

private:
    StandInNotificationServer &m_server;
    QString m_connectionName;
};

StandInNotificationServer::StandInNotificationServer(const QString &busAddress, QStringList capabilities)
    : m_capabilities(std::move(capabilities)),
      m_connectionName(QStringLiteral("stand-in-notifications-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_thread(std::make_unique<QThread>())
{
    m_thread->start();
    m_object = new StandInNotificationServerObject(*this, m_connectionName);
    // Must come before the object is registered, so that the first incoming call already runs on
    // the server's thread.
    m_object->moveToThread(m_thread.get());
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    // The service name is taken last: a client that sees it can already reach the object. A
    // failure at any step leaves m_running false.
    m_running = bus.isConnected() && bus.registerObject(ObjectPath, m_object, QDBusConnection::ExportAllSlots)
        && bus.registerService(ServiceName);
}

StandInNotificationServer::~StandInNotificationServer()
{
    QDBusConnection bus(m_connectionName);
    bus.unregisterService(ServiceName);
    bus.unregisterObject(ObjectPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    QMetaObject::invokeMethod(m_object, &QObject::deleteLater);
    m_thread->quit();
    // The thread must have finished before its QThread is destroyed, and the object on it refers
    // to this server's members.
    m_thread->wait();
}

QList<StandInNotificationServer::Notification> StandInNotificationServer::notifications() const
{
    QMutexLocker lock(&m_mutex);
    return m_notifications;
}

QList<uint> StandInNotificationServer::closeRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_closeRequests;
}

void StandInNotificationServer::clear()
{
    QMutexLocker lock(&m_mutex);
    // m_nextId is left alone, so ids given after a clear do not repeat earlier ones.
    m_notifications.clear();
    m_closeRequests.clear();
}

void StandInNotificationServer::closeNotification(uint id, uint reason)
{
    // Blocks until the server's thread has sent the signal. Calling this from that thread would
    // deadlock.
    QMetaObject::invokeMethod(m_object, [this, id, reason] { m_object->emitClosed(id, reason); }, Qt::BlockingQueuedConnection);
}

uint StandInNotificationServer::take(Notification notification)
{
    QMutexLocker lock(&m_mutex);
    // A replacement keeps the id it names, while a new notification counts up from 1, as 0 means
    // "replaces nothing". New, new, replace 1, new gives 1, 2, 1, 3. A replacement is still
    // appended as a separate record.
    notification.id = notification.replacesId != 0 ? notification.replacesId : ++m_nextId;
    m_notifications.append(notification);
    return notification.id;
}

void StandInNotificationServer::takeClose(uint id)
{
    QMutexLocker lock(&m_mutex);
    m_closeRequests.append(id);
}

QStringList StandInNotificationServer::capabilities() const
{
    QMutexLocker lock(&m_mutex);
    return m_capabilities;
}

#include "StandInNotificationServer.moc"
