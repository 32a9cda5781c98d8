/*
 * Publishes a number for the launcher icon as a D-Bus signal. The constructor derives the object
 * path from the desktop entry once, and setCount() emits from that path when the number changes.
 * The signal is one-way, so the sender does not learn whether a launcher took it.
 */
#include "Platform/LauncherBadge.h"

#include "Platform/Log.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace {

const QString LogTag = QStringLiteral("LauncherBadge");

} // namespace

LauncherBadge::LauncherBadge(QString desktopEntry)
    : m_desktopEntry(std::move(desktopEntry))
{
    // Any path will do for the listeners; one of our own keeps us apart from other senders.
    const QByteArray hash = QCryptographicHash::hash(m_desktopEntry.toUtf8(), QCryptographicHash::Md5).toHex();
    // Hex digits are allowed in an object path, whereas the dots and hyphens common in desktop
    // entry names are not.
    m_objectPath = QStringLiteral("/com/canonical/unity/launcherentry/") + QString::fromLatin1(hash);
}

QString LauncherBadge::applicationUri() const
{
    return QStringLiteral("application://%1.desktop").arg(m_desktopEntry);
}

void LauncherBadge::setCount(qint64 count)
{
    // Without m_sent, a first count of 0 would equal the initial m_count and be dropped.
    if (m_sent && count == m_count)
        return;
    m_count = count;
    m_sent = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            Log::info(LogTag, QStringLiteral("no session bus (%1): the launcher shows no count").arg(bus.lastError().message()));
        }
        return;
    }
    QDBusMessage update = QDBusMessage::createSignal(m_objectPath, interfaceName, QStringLiteral("Update"));
    const QVariantMap properties{
        {QStringLiteral("count"), QVariant::fromValue<qint64>(count)},
        {QStringLiteral("count-visible"), count != 0},
    };
    update << applicationUri() << properties;
    bus.send(update);
}
