/*
 * Takes the previewer's bus name on a connection of its own and appends every request that comes
 * in to `calls`, in order. Requests reach the slots through the event loop of the object's thread,
 * so a test must let events run before it reads the list.
 */
#include "tests/support/StandInPreviewer.h"

namespace {

const QString connectionName = QStringLiteral("stand-in previewer");

} // namespace

StandInPreviewer::StandInPreviewer(const QString &busAddress)
    : m_connection(QDBusConnection::connectToBus(busAddress, connectionName))
{
    // The object is exported before the name is requested, so a client that sees the name appear
    // already finds the slots behind it.
    m_running = m_connection.isConnected()
                && m_connection.registerObject(QStringLiteral("/org/gnome/NautilusPreviewer"), this,
                                               QDBusConnection::ExportAllSlots)
                && m_connection.registerService(QStringLiteral("org.gnome.NautilusPreviewer"));
}

StandInPreviewer::~StandInPreviewer()
{
    m_connection.unregisterService(QStringLiteral("org.gnome.NautilusPreviewer"));
    m_connection.unregisterObject(QStringLiteral("/org/gnome/NautilusPreviewer"));
    QDBusConnection::disconnectFromBus(connectionName);
}

void StandInPreviewer::ShowFile(const QString &uri, int parentWindow, bool closeIfShown)
{
    calls.append({QStringLiteral("ShowFile"), uri, parentWindow, closeIfShown});
}

void StandInPreviewer::Close()
{
    calls.append({QStringLiteral("Close"), QString(), 0, false});
}
