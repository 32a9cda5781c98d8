#include "Parlovo/App/QVXSingleInstance.h"

#include "Platform/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

#include <mutex>

namespace {

const QString LogTag = QStringLiteral("QVXParlovo");
const QString ApplicationInterface = QStringLiteral("org.freedesktop.Application");

void sayAlone(const QString &why)
{
    static std::once_flag said;
    std::call_once(said, [&why] { Log::info(LogTag, QStringLiteral("%1: this program runs on its own").arg(why)); });
}

// What the desktop hands on to the window that comes forward (focus-stealing prevention).
QVariantMap platformData()
{
    QVariantMap data;
    if (const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN"); !token.isEmpty())
        data.insert(QStringLiteral("activation-token"), QString::fromUtf8(token));
    if (const QByteArray startup = qgetenv("DESKTOP_STARTUP_ID"); !startup.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), QString::fromUtf8(startup));
    return data;
}

VoidResult send(QDBusMessage message, std::chrono::milliseconds timeout)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ErrorMessage)
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorDestinationRefused,
                        QStringLiteral("The running parlovo did not take %1: %2").arg(message.member(), reply.errorMessage()));
    return {};
}

QDBusMessage methodCall(const QString &member)
{
    return QDBusMessage::createMethodCall(QVXApplicationBusName, QVXApplicationObjectPath, ApplicationInterface, member);
}

} // namespace

namespace QVXSingleInstance {

Role claim(QObject *object)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        sayAlone(QStringLiteral("no session bus"));
        return Role::Alone;
    }
    if (!bus.registerObject(QVXApplicationObjectPath, object, QDBusConnection::ExportAdaptors)) {
        sayAlone(QStringLiteral("the application's object cannot be registered on the session bus"));
        return Role::Alone;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        QVXApplicationBusName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        bus.unregisterObject(QVXApplicationObjectPath);
        sayAlone(QStringLiteral("the session bus refused the name %1 (%2)").arg(QVXApplicationBusName, reply.error().message()));
        return Role::Alone;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(QVXApplicationObjectPath);
        return Role::Secondary;
    }
    return Role::Primary;
}

VoidResult handOver(const QVXLaunchRequest &request, std::chrono::milliseconds timeout)
{
    const QVariantMap data = platformData();
    if (request.isEmpty()) {
        QDBusMessage activate = methodCall(QStringLiteral("Activate"));
        activate << data;
        return send(activate, timeout);
    }
    if (!request.urls.isEmpty()) {
        QDBusMessage open = methodCall(QStringLiteral("Open"));
        open << request.urls << data;
        if (const VoidResult sent = send(open, timeout); !sent.ok())
            return sent;
    }
    for (const QVXApplicationAction &action : request.actions) {
        QDBusMessage activateAction = methodCall(QStringLiteral("ActivateAction"));
        activateAction << action.name << QVariant(action.parameters) << data;
        if (const VoidResult sent = send(activateAction, timeout); !sent.ok())
            return sent;
    }
    return {};
}

} // namespace QVXSingleInstance
