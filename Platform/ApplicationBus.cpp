#include "Platform/ApplicationBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace ApplicationBus {

bool hasOwner()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(QVXApplicationBusName);
    return registered.isValid() && registered.value();
}

QVariantMap platformData()
{
    QVariantMap data;
    if (const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        data.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
    if (const QByteArray startup = qgetenv("DESKTOP_STARTUP_ID"); !startup.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startup));
    return data;
}

VoidResult call(const QString &member, const QVariantList &arguments, std::chrono::milliseconds timeout)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QVXApplicationBusName, QVXApplicationObjectPath,
                                                          QStringLiteral("org.freedesktop.Application"), member);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ErrorMessage)
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorDestinationRefused,
                        QStringLiteral("The running parlovo did not take %1: %2").arg(member, reply.errorMessage()));
    return {};
}

} // namespace ApplicationBus
