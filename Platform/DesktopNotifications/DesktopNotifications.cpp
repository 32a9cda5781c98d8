/*
 * Talks to the desktop's notification server over D-Bus. Sending and closing are asynchronous,
 * while asking for the owner or the capabilities blocks the caller until the bus or server
 * answers. The capability list is cached against the server's unique bus name, so a replaced
 * server is asked afresh. Closing signals from the server are passed on as this object's own
 * signal.
 */
#include "Platform/DesktopNotifications/DesktopNotifications.h"

#include "Platform/Log.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

namespace {

const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString LogTag = QStringLiteral("DesktopNotifications");
constexpr int CallTimeoutMs = 5000;

// The image-data hint, (iiibiiay): width, height, row stride, alpha, bits per
// sample, channels, then the rows of RGB(A) bytes.
struct ImageData
{
    QImage image;
};

QDBusArgument &operator<<(QDBusArgument &argument, const ImageData &data)
{
    // Brings any pixel format to byte-ordered RGBA or RGB, so the channel count sent below is 4 or
    // 3 to match.
    const QImage image = data.image.convertToFormat(data.image.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                                                  : QImage::Format_RGB888);
    argument.beginStructure();
    // The real stride is sent because QImage pads rows to 4 bytes: a 10 pixel wide RGB image has
    // rows of 32 bytes, not 30.
    argument << image.width() << image.height() << int(image.bytesPerLine()) << image.hasAlphaChannel() << 8
             << (image.hasAlphaChannel() ? 4 : 3)
             << QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    argument.endStructure();
    return argument;
}

// Present because qDBusRegisterMetaType needs both directions to compile.
const QDBusArgument &operator>>(const QDBusArgument &argument, ImageData &)
{
    return argument; // sent only
}

} // namespace

Q_DECLARE_METATYPE(ImageData)

DesktopNotifications::DesktopNotifications(QObject *parent) : DesktopNotifications(QDBusConnection::sessionBus(), parent) {}

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    // Must happen before notify puts an ImageData into the hints, or QtDBus could not marshal it.
    qDBusRegisterMetaType<ImageData>();
    if (m_bus.isConnected())
        m_bus.connect(ServiceName, ObjectPath, Interface, QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint, uint)));
}

bool DesktopNotifications::isRunning() const
{
    if (!m_bus.isConnected())
        return false;
    const QDBusReply<bool> owned = m_bus.interface()->isServiceRegistered(ServiceName);
    // A failed query to the bus counts as not running.
    return owned.isValid() && owned.value();
}

QStringList DesktopNotifications::capabilities()
{
    if (!m_bus.isConnected())
        return {};
    const QDBusReply<QString> owner = m_bus.interface()->serviceOwner(ServiceName);
    if (!owner.isValid())
        return {};
    // The owner is a unique connection name such as ":1.42"; a restarted server gets a different
    // one, which makes the cached list stale.
    if (owner.value() != m_capabilitiesOwner) {
        const QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface,
                                                                 QStringLiteral("GetCapabilities"));
        const QDBusReply<QStringList> reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
        if (!reply.isValid()) {
            Log::info(LogTag, QStringLiteral("the notification server gave no capabilities: %1").arg(reply.error().message()));
            // Leaves the cache untouched, so the next call asks this server again.
            return {};
        }
        m_capabilitiesOwner = owner.value();
        m_capabilities = reply.value();
    }
    return m_capabilities;
}

void DesktopNotifications::notify(const QString &appName, const Message &message, std::function<void(uint id)> sent)
{
    if (!m_bus.isConnected()) {
        // Without a bus the callback runs before notify returns; otherwise it runs later from the
        // event loop.
        sent(0);
        return;
    }
    QVariantMap hints;
    if (!message.image.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData{message.image}));
    if (!message.desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), message.desktopEntry);
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface, QStringLiteral("Notify"));
    // Notify takes its arguments by position and type, so replacesId must stay unsigned and the
    // timeout a signed 32-bit value.
    call << appName << message.replacesId << QString() << message.summary << message.body << QStringList() << hints
         << qint32(message.expireTimeout);
    // The watcher is a child of this object: if the object is destroyed first, the reply is
    // dropped and `sent` is not called.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, sent = std::move(sent)] {
        const QDBusPendingReply<uint> reply = *watcher;
        // Deferred because this lambda is running from the watcher's own signal.
        watcher->deleteLater();
        if (reply.isError()) {
            Log::info(LogTag, QStringLiteral("the notification server refused a notification: %1").arg(reply.error().message()));
            sent(0);
            return;
        }
        sent(reply.value());
    });
}

void DesktopNotifications::close(uint id)
{
    // Id 0 is what notify reports for a failed send, so there is nothing to close.
    if (!m_bus.isConnected() || id == 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface, QStringLiteral("CloseNotification"));
    call << id;
    m_bus.asyncCall(call, CallTimeoutMs);
}

void DesktopNotifications::notificationClosed(uint id, uint reason)
{
    emit closed(id, reason);
}
