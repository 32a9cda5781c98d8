/*
 * Decides at start whether this process serves the session or passes its request to the one that
 * does. claim() exports the object, then asks for the bus name, and the outcome is the role;
 * handOver() then sends a Secondary's request to the owner of the name.
 */
#include "Parlovo/App/QVXSingleInstance.h"

#include "Platform/Log.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <mutex>

namespace {

const QString LogTag = QStringLiteral("QVXParlovo");

// Logs one reason per process, however often claim() runs.
void sayAlone(const QString &why)
{
    static std::once_flag said;
    std::call_once(said, [&why] { Log::info(LogTag, QStringLiteral("%1: this program runs on its own").arg(why)); });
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
    const QString name = ApplicationBus::applicationId();
    const QString path = ApplicationBus::objectPath();
    // The object is registered before the name is asked for, so whoever finds the name owned also
    // finds the object behind it. The price is that both failure paths below must unregister it
    // again.
    if (!bus.registerObject(path, object, QDBusConnection::ExportAdaptors)) {
        sayAlone(QStringLiteral("the application's object cannot be registered on the session bus"));
        return Role::Alone;
    }
    // Without queueing, a taken name is answered at once; otherwise this process would wait in
    // line and could inherit the name later.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        bus.unregisterObject(path);
        sayAlone(QStringLiteral("the session bus refused the name %1 (%2)").arg(name, reply.error().message()));
        return Role::Alone;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(path);
        return Role::Secondary;
    }
    return Role::Primary;
}

VoidResult handOver(const QVXLaunchRequest &request, std::chrono::milliseconds timeout)
{
    const QVariantMap data = ApplicationBus::platformData();
    if (request.isEmpty())
        return ApplicationBus::call(QStringLiteral("Activate"), {data}, timeout);
    if (!request.urls.isEmpty()) {
        if (const VoidResult sent = ApplicationBus::call(QStringLiteral("Open"), {request.urls, data}, timeout); !sent.ok())
            return sent;
    }
    // URLs go before actions, and the first failure ends the hand-over: if the first of two
    // actions fails, the second is not sent.
    for (const QVXApplicationAction &action : request.actions) {
        const VoidResult sent = ApplicationBus::call(QStringLiteral("ActivateAction"),
                                                     {action.name, QVariant(action.parameters), data}, timeout);
        if (!sent.ok())
            return sent;
    }
    return {};
}

} // namespace QVXSingleInstance
