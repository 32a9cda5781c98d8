/*
 * Subscribes to Update signals from any sender and object path, and appends each to a public list
 * as the event loop delivers it.
 */
#include "tests/support/LauncherListener.h"

#include <QUuid>

// The random name keeps this connection apart from others in the process.
LauncherListener::LauncherListener(const QString &busAddress)
    : m_bus(QDBusConnection::connectToBus(busAddress, QUuid::createUuid().toString()))
{
    m_listening = m_bus.isConnected()
        && m_bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                         QStringLiteral("Update"), this, SLOT(updated(QString, QVariantMap)));
}

LauncherListener::~LauncherListener()
{
    QDBusConnection::disconnectFromBus(m_bus.name());
}

void LauncherListener::updated(const QString &applicationUri, const QVariantMap &properties)
{
    updates.append({applicationUri, properties});
}
