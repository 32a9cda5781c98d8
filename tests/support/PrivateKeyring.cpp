/*
 * Runs a gnome-keyring-daemon on a given bus and talks to it through the Secret Service D-Bus
 * interface. The constructor prepares folders and environment, starts the daemon, hands it a
 * password and polls until the default collection can be found. Locking and reading attributes
 * first look that collection up afresh, and give false or an empty list when there is none.
 * Queries open a bus connection of their own and close it again, so no connection is held between
 * calls.
 */
#include "tests/support/PrivateKeyring.h"

#include "tests/support/PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

const QString SecretsName = QStringLiteral("org.freedesktop.secrets");
const QString SecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString ServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QDBusConnection connectTo(const QString &address)
{
    // connectToBus returns the existing connection when a name is already in use, so a fresh UUID
    // keeps callers apart and lets one disconnect by name without cutting off another.
    return QDBusConnection::connectToBus(address, QStringLiteral("keyring-fixture-") + QUuid::createUuid().toString());
}

} // namespace

PrivateKeyring::PrivateKeyring(const QString &busAddress) : m_busAddress(busAddress)
{
    QDir folder(m_folder.path());
    for (const char *name : {"home", "data", "config", "cache", "runtime"})
        folder.mkpath(QString::fromLatin1(name));
    // The XDG base directory rules ask for a runtime folder that only its owner can enter, mode
    // 0700.
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A control socket inherited from an outer session would hand the unlock to that daemon.
    environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTestProcess(m_daemon);
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    // Returning here leaves m_ready false, so isReady() tells the test that there is no keyring to
    // use.
    if (!m_daemon.waitForStarted(10000)) {
        ADD_FAILURE() << "gnome-keyring-daemon did not start: " << qPrintable(m_daemon.errorString());
        return;
    }
    // The daemon reads the password of the new login keyring from standard input.
    m_daemon.write("throwaway");
    m_daemon.waitForBytesWritten(10000);
    // Closing the channel gives the daemon end of file, which marks where the password ends; no
    // newline is sent.
    m_daemon.closeWriteChannel();

    // The daemon takes its bus name and creates the collection some time after the process starts,
    // hence the polling. 500 attempts with 20 ms between them give about 10 seconds, plus the time
    // the calls take.
    for (int attempt = 0; attempt < 500 && !m_ready; ++attempt) {
        m_ready = !defaultCollection().isEmpty();
        if (!m_ready)
            QThread::msleep(20);
    }
    if (!m_ready)
        ADD_FAILURE() << "the private keyring did not come up";
}

PrivateKeyring::~PrivateKeyring()
{
    stop();
}

QString PrivateKeyring::defaultCollection() const
{
    QDBusConnection bus = connectTo(m_busAddress);
    QString path;
    // Asking the bus for the owner first avoids a call to an unowned name, which could make the
    // bus try to activate a service for it.
    if (bus.interface()->isServiceRegistered(SecretsName)) {
        QDBusInterface service(SecretsName, SecretsPath, ServiceInterface, bus);
        // ReadAlias answers with the path "/" when no collection has the alias, so that value
        // counts as not found, just like an error reply.
        const QDBusReply<QDBusObjectPath> alias = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
        if (alias.isValid() && alias.value().path() != QLatin1String("/"))
            path = alias.value().path();
    }
    // QtDBus keeps a named connection open until it is disconnected by name. Without this, each
    // polling attempt in the constructor would leave one behind.
    QDBusConnection::disconnectFromBus(bus.name());
    return path;
}

bool PrivateKeyring::lock()
{
    const QString collection = defaultCollection();
    if (collection.isEmpty())
        return false;
    QDBusConnection bus = connectTo(m_busAddress);
    QDBusInterface service(SecretsName, SecretsPath, ServiceInterface, bus);
    const QDBusMessage reply = service.call(QStringLiteral("Lock"),
                                            QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)}));
    QDBusConnection::disconnectFromBus(bus.name());
    // True means that the service answered without a D-Bus error; the contents of the reply are
    // not examined.
    return reply.type() == QDBusMessage::ReplyMessage;
}

void PrivateKeyring::stop()
{
    endProcess(m_daemon);
}

QList<QVariantMap> PrivateKeyring::itemAttributes() const
{
    QList<QVariantMap> result;
    const QString collection = defaultCollection();
    if (collection.isEmpty())
        return result;
    QDBusConnection bus = connectTo(m_busAddress);
    QDBusInterface properties(SecretsName, collection, PropertiesInterface, bus);
    const QDBusReply<QVariant> items =
        properties.call(QStringLiteral("Get"), QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Items"));
    QList<QDBusObjectPath> paths;
    // QtDBus leaves an array of object paths inside a variant as a raw QDBusArgument, so it is
    // unpacked by hand. After an error reply paths stays empty, and so does the result.
    if (items.isValid())
        items.value().value<QDBusArgument>() >> paths;
    for (const QDBusObjectPath &item : paths) {
        QDBusInterface itemProperties(SecretsName, item.path(), PropertiesInterface, bus);
        const QDBusReply<QVariant> attributes = itemProperties.call(
            QStringLiteral("Get"), QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Attributes"));
        QMap<QString, QString> map;
        if (attributes.isValid())
            attributes.value().value<QDBusArgument>() >> map;
        QVariantMap entry;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entry.insert(it.key(), it.value());
        // An item whose attributes could not be read still adds an empty map, so the list has one
        // entry per item path.
        result.append(entry);
    }
    QDBusConnection::disconnectFromBus(bus.name());
    return result;
}
