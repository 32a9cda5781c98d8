/*
 * Talks to an already running instance over the session bus. applicationId settles the name that
 * hasOwner and call address, and objectPath derives the object from it. hasOwner asks whether the
 * name is taken, call sends one request and blocks for the reply, and platformData gathers
 * activation tokens from the environment.
 */
#include "Platform/ApplicationBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QRegularExpression>

#include <cstdio>

namespace ApplicationBus {

QString applicationId()
{
    // Worked out once, on first use: later changes of the environment have no effect, and the
    // warning appears at most once.
    static const QString id = [] {
        const QString wanted = qEnvironmentVariable("PARLOVO_APPLICATION_ID");
        if (wanted.isEmpty())
            return QVXApplicationBusName;
        // Two or more elements of letters, digits and "_", none starting with a digit; 255 at most.
        static const QRegularExpression busName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)+$"));
        // The pattern sets no length limit, hence the separate test. "demo" is refused for want of
        // a dot, "org.example.Demo" passes.
        if (wanted.size() > 255 || !busName.match(wanted).hasMatch()) {
            std::fprintf(stderr, "PARLOVO_APPLICATION_ID is no application id; using %s\n", qPrintable(QVXApplicationBusName));
            return QVXApplicationBusName;
        }
        return wanted;
    }();
    return id;
}

QString objectPath()
{
    // Works on a copy, since replace changes the string in place: "org.example.Demo" gives
    // "/org/example/Demo".
    return u'/' + QString(applicationId()).replace(u'.', u'/');
}

bool hasOwner()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Must come first, as without a connection there may be no bus interface to ask.
    if (!bus.isConnected())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(applicationId());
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
    QDBusMessage message = QDBusMessage::createMethodCall(applicationId(), objectPath(),
                                                          QStringLiteral("org.freedesktop.Application"), member);
    message.setArguments(arguments);
    // The calling thread handles no events while it waits. A timeout also comes back as an error
    // message.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, int(timeout.count()));
    if (reply.type() == QDBusMessage::ErrorMessage)
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorDestinationRefused,
                        QStringLiteral("The running parlovo did not take %1: %2").arg(member, reply.errorMessage()));
    return {};
}

} // namespace ApplicationBus
