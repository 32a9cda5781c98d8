/*
 * Decides where the suite's network traffic may go: ports, box addresses, a static host table and
 * name lookups. One lazily built State holds the settings. The first getter or setter fills it
 * from the environment, setters then change it in place, and reset() drops it so that the next
 * call builds it anew. Lookups try the host table before the system resolver and check addresses
 * against the loopback-only rule. A single mutex guards the State and is released before slow
 * system calls.
 */
#include "Platform/NetworkTargets.h"

#include "Platform/SocketAddress.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QNetworkInterface>

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

namespace NetworkTargets {
namespace {

struct State
{
    QHash<Port, quint16> ports;
    QString standardHostName;
    QHostAddress factory;
    QHostAddress ssdp;
    // No value means that the interfaces are asked at each call; a list, even an empty one,
    // replaces them.
    std::optional<QList<QHostAddress>> broadcasts;
    QHash<QString, QString> directoryUrls;
    // A list rather than a hash, because one name may have several addresses and the order decides
    // which name a reverse lookup finds first.
    QList<QPair<QString, QHostAddress>> hosts;
    bool loopbackOnly = false;
};

// Not recursive: a function holding it must not call another one that locks, such as
// loopbackOnly() or checkDestination().
QMutex mutex;
std::optional<State> state;

// Unset, non-numeric, zero and too large values all give the fallback: "8080" is taken, while "0",
// "70000" and "http" are not.
quint16 envPort(const char *name, quint16 fallback)
{
    bool ok = false;
    const uint value = qEnvironmentVariable(name).toUInt(&ok);
    return ok && value > 0 && value <= 65535 ? static_cast<quint16>(value) : fallback;
}

QHostAddress envAddress(const char *name, const char *fallback)
{
    const QHostAddress address(qEnvironmentVariable(name));
    return address.isNull() ? QHostAddress(QString::fromLatin1(fallback)) : address;
}

void readHostsFile(const QString &path, State &into)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        // Without a '#', indexOf gives -1, and left(-1) keeps the whole line. simplified() turns
        // tabs and runs of blanks into single spaces, which the split relies on.
        line = line.left(line.indexOf(QLatin1Char('#'))).simplified();
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // On a blank or comment-only line value(0) is an empty string, which makes a null address,
        // so the line is skipped below.
        const QHostAddress address(fields.value(0));
        if (fields.size() < 2 || address.isNull())
            continue;
        for (qsizetype i = 1; i < fields.size(); ++i)
            into.hosts.append({fields.at(i).toLower(), address});
    }
}

State fromEnvironment()
{
    State s;
    s.ports = {
        {Port::Http, envPort("PARLOVO_PORT_HTTP", 80)},
        {Port::CallMonitor, envPort("PARLOVO_PORT_CALLMONITOR", 1012)},
        {Port::TR064, envPort("PARLOVO_PORT_TR064", 49000)},
        {Port::Capi, envPort("PARLOVO_PORT_CAPI", 5031)},
        {Port::CapiProbe, envPort("PARLOVO_PORT_CAPI_PROBE", 5031)},
        {Port::CapiProbeLocal, envPort("PARLOVO_PORT_CAPI_PROBE_LOCAL", 5031)},
        {Port::Ftp, envPort("PARLOVO_PORT_FTP", 21)},
        {Port::Ssdp, envPort("PARLOVO_PORT_SSDP", 1900)},
    };
    const QString hostName = qEnvironmentVariable("PARLOVO_BOX_HOSTNAME");
    s.standardHostName = hostName.isEmpty() ? QStringLiteral("fritz.box") : hostName;
    s.factory = envAddress("PARLOVO_BOX_FACTORY_ADDRESS", "192.168.178.1");
    s.ssdp = envAddress("PARLOVO_SSDP_ADDRESS", "239.255.255.250");
    const QString broadcasts = qEnvironmentVariable("PARLOVO_PROBE_BROADCASTS");
    // An empty variable leaves the override unset, but one with no usable address, such as ",",
    // sets an empty list and so turns the broadcasts off. Entries that do not parse are dropped
    // one by one.
    if (!broadcasts.isEmpty()) {
        QList<QHostAddress> list;
        for (const QString &entry : broadcasts.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QHostAddress address(entry.trimmed());
            if (!address.isNull())
                list.append(address);
        }
        s.broadcasts = list;
    }
    const QString hostsFile = qEnvironmentVariable("PARLOVO_HOSTS");
    if (!hostsFile.isEmpty())
        readHostsFile(hostsFile, s);
    s.loopbackOnly = qEnvironmentVariable("PARLOVO_LOOPBACK_ONLY") == QLatin1String("1");
    return s;
}

// The caller must hold the mutex, and may use the reference only while holding it, since reset()
// destroys the State behind it.
State &current()
{
    if (!state)
        state = fromEnvironment();
    return *state;
}

// IPv4 only: ::1 does not count as loopback here, so the loopback-only rule refuses it.
bool isLoopback(const QHostAddress &address)
{
    return address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol;
}

QVXError refused(const QString &what)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorDestinationRefused,
                    QStringLiteral("Refused to reach %1: only loopback destinations are allowed").arg(what));
}

QVXError notFound(const QString &what)
{
    return QVXError(QVXURLErrorDomain, QVXURLErrorCannotFindHost, QStringLiteral("Host \"%1\" not found").arg(what));
}

// Returns the addresses without duplicates, IPv4 before IPv6, each family in the resolver's order.
// Failure gives an empty list, which resolve() turns into a "not found" error.
QList<QHostAddress> systemResolve(const QString &hostName)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray name = hostName.toUtf8();
    if (getaddrinfo(name.constData(), nullptr, &hints, &found) != 0)
        return {};
    QList<QHostAddress> v4, v6;
    for (const addrinfo *entry = found; entry; entry = entry->ai_next) {
        const QHostAddress address(entry->ai_addr);
        if (address.isNull())
            continue;
        QList<QHostAddress> &list = address.protocol() == QAbstractSocket::IPv4Protocol ? v4 : v6;
        if (!list.contains(address))
            list.append(address);
    }
    freeaddrinfo(found);
    return v4 + v6;
}

} // namespace

quint16 port(Port which)
{
    QMutexLocker lock(&mutex);
    return current().ports.value(which);
}

void setPort(Port which, quint16 value)
{
    QMutexLocker lock(&mutex);
    current().ports[which] = value;
}

QString standardBoxHostName()
{
    QMutexLocker lock(&mutex);
    return current().standardHostName;
}

void setStandardBoxHostName(const QString &name)
{
    QMutexLocker lock(&mutex);
    current().standardHostName = name;
}

QHostAddress factoryAddress()
{
    QMutexLocker lock(&mutex);
    return current().factory;
}

void setFactoryAddress(const QHostAddress &address)
{
    QMutexLocker lock(&mutex);
    current().factory = address;
}

QHostAddress ssdpAddress()
{
    QMutexLocker lock(&mutex);
    return current().ssdp;
}

void setSsdpAddress(const QHostAddress &address)
{
    QMutexLocker lock(&mutex);
    current().ssdp = address;
}

QList<QHostAddress> probeBroadcastDestinations()
{
    {
        // The lock covers only the override; walking the interfaces needs nothing from the State
        // and runs without it.
        QMutexLocker lock(&mutex);
        if (current().broadcasts)
            return *current().broadcasts;
    }
    QList<QHostAddress> list;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        if (!(interface.flags() & QNetworkInterface::IsUp) || !(interface.flags() & QNetworkInterface::CanBroadcast))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            // Interfaces on the same subnet share a broadcast address, and the contains() check
            // keeps the probe from being sent there twice.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.broadcast().isNull()
                && !list.contains(entry.broadcast()))
                list.append(entry.broadcast());
        }
    }
    return list;
}

void setProbeBroadcastDestinations(const QList<QHostAddress> &destinations)
{
    QMutexLocker lock(&mutex);
    current().broadcasts = destinations;
}

// A URL given to setDirectoryUrl wins, then the environment, then the default. The key is matched
// exactly in the table but upper-cased for the variable: "foo" looks up PARLOVO_DIRECTORY_FOO.
// That variable is read at each call, not kept in the State.
QString directoryUrl(const QString &key, const QString &defaultUrl)
{
    QMutexLocker lock(&mutex);
    if (const auto it = current().directoryUrls.constFind(key); it != current().directoryUrls.constEnd())
        return *it;
    const QString fromEnvironment = qEnvironmentVariable(("PARLOVO_DIRECTORY_" + key.toUpper().toLatin1()).constData());
    return fromEnvironment.isEmpty() ? defaultUrl : fromEnvironment;
}

void setDirectoryUrl(const QString &key, const QString &url)
{
    QMutexLocker lock(&mutex);
    current().directoryUrls.insert(key, url);
}

void addHost(const QString &name, const QHostAddress &address)
{
    QMutexLocker lock(&mutex);
    // Stored in lower case because resolve() lower-cases the name it looks for. Adding a name
    // again keeps the earlier address and adds another.
    current().hosts.append({name.toLower(), address});
}

void clearHosts()
{
    QMutexLocker lock(&mutex);
    current().hosts.clear();
}

bool loopbackOnly()
{
    QMutexLocker lock(&mutex);
    return current().loopbackOnly;
}

void setLoopbackOnly(bool on)
{
    QMutexLocker lock(&mutex);
    current().loopbackOnly = on;
}

VoidResult checkDestination(const QHostAddress &address)
{
    if (address.isNull())
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorDestinationRefused, QStringLiteral("No destination address"));
    // loopbackOnly() takes the mutex, so this must be called without it.
    if (loopbackOnly() && !isLoopback(address))
        return refused(address.toString());
    return {};
}

// Tries the host table, then an address literal, then "localhost", and last the system resolver. A
// success therefore holds at least one address, which resolveFirst() relies on.
Result<QList<QHostAddress>> resolve(const QString &hostName)
{
    const QString name = hostName.trimmed().toLower();
    if (name.isEmpty())
        return notFound(hostName);

    QList<QHostAddress> addresses;
    // Copied under the same lock as the table search, so that the blocking system lookup can run
    // with the mutex free.
    bool restricted = false;
    {
        QMutexLocker lock(&mutex);
        for (const auto &[entryName, address] : std::as_const(current().hosts)) {
            if (entryName == name)
                addresses.append(address);
        }
        restricted = current().loopbackOnly;
    }
    if (addresses.isEmpty()) {
        const QHostAddress literal(name);
        if (!literal.isNull())
            addresses.append(literal);
        else if (name == QLatin1String("localhost"))
            addresses.append(QHostAddress(QHostAddress::LocalHost));
        else if (restricted)
            return refused(QStringLiteral("\"%1\" (not in the host table)").arg(hostName));
        else
            addresses = systemResolve(name);
    }
    if (addresses.isEmpty())
        return notFound(hostName);
    for (const QHostAddress &address : std::as_const(addresses)) {
        if (const VoidResult allowed = checkDestination(address); !allowed.ok())
            return allowed.error();
    }
    std::stable_sort(addresses.begin(), addresses.end(), [](const QHostAddress &a, const QHostAddress &b) {
        return a.protocol() == QAbstractSocket::IPv4Protocol && b.protocol() != QAbstractSocket::IPv4Protocol;
    });
    return addresses;
}

Result<QHostAddress> resolveFirst(const QString &hostName)
{
    const Result<QList<QHostAddress>> all = resolve(hostName);
    if (!all.ok())
        return all.error();
    return all->first();
}

// The first table entry with this address gives the name, in the lower case it was stored in. Only
// without the loopback-only rule is the system asked, after the lock is released.
Result<QString> reverseLookup(const QHostAddress &address)
{
    if (const VoidResult allowed = checkDestination(address); !allowed.ok())
        return allowed.error();
    {
        QMutexLocker lock(&mutex);
        for (const auto &[entryName, entryAddress] : std::as_const(current().hosts)) {
            if (entryAddress.isEqual(address))
                return entryName;
        }
        if (current().loopbackOnly) {
            if (address.isEqual(QHostAddress(QHostAddress::LocalHost)))
                return QStringLiteral("localhost");
            return notFound(address.toString());
        }
    }
    sockaddr_storage storage;
    const socklen_t length = SocketAddress::fromHostAddress(address, 0, storage);
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD makes an address without a name an error; otherwise the numeric address would
    // come back as if it were the name.
    if (getnameinfo(reinterpret_cast<sockaddr *>(&storage), length, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return notFound(address.toString());
    return QString::fromUtf8(name);
}

QByteArray curlResolveEntry(const QString &hostName, quint16 port, const QHostAddress &address)
{
    // IPv6 addresses go in brackets to set their colons apart from the separators, as in
    // "fritz.box:49000:[fd00::1]".
    const QString shown = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
        : address.toString();
    return QStringLiteral("%1:%2:%3").arg(hostName).arg(port).arg(shown).toUtf8();
}

void reset()
{
    QMutexLocker lock(&mutex);
    state.reset();
}

} // namespace NetworkTargets
