/*
 * Works out the address and port for a remote CAPI connection by trying a stored setting, the
 * environment and the box's defaults in turn. The stored setting is shared between threads under a
 * mutex, and readers take a copy, so no name lookup runs while the lock is held. Each resolve()
 * starts afresh and sees the latest setting.
 */
#include "CAPI20/CapiHost.h"

#include "Platform/NetworkTargets.h"

#include <mutex>
#include <optional>

namespace CapiHost {
namespace {

struct Setting
{
    QString host;
    quint16 port = 0;
};

std::mutex mutex;
std::optional<Setting> explicitSetting;

// Read once: a process may still carry the variable for older tools, but it is
// never changed at run time (setting it from a worker thread would race getenv).
const QString &environmentHost()
{
    static const QString host = qEnvironmentVariable("QVXCAPIHost").trimmed();
    return host;
}

Setting current()
{
    std::lock_guard lock(mutex);
    if (explicitSetting)
        return *explicitSetting;
    return {environmentHost(), 0};
}

} // namespace

void set(const QString &host, quint16 port)
{
    std::lock_guard lock(mutex);
    // An empty host is stored as a setting too, so from then on it hides the environment variable
    // and leads resolve() to the box's defaults.
    if (host.trimmed().isEmpty())
        explicitSetting = Setting {QString(), port};
    else
        explicitSetting = Setting {host.trimmed(), port};
}

QString configured()
{
    return current().host;
}

Result<CapiEndpoint> resolve()
{
    const Setting setting = current();
    CapiEndpoint endpoint;
    endpoint.port = setting.port != 0 ? setting.port : NetworkTargets::port(NetworkTargets::Port::Capi);
    if (!setting.host.isEmpty()) {
        const Result<QHostAddress> address = NetworkTargets::resolveFirst(setting.host);
        // A configured host that does not resolve is an error. Falling through would connect to a
        // different box than the one asked for.
        if (!address.ok())
            return address.error();
        endpoint.host = setting.host;
        endpoint.address = *address;
        return endpoint;
    }
    const QString standardName = NetworkTargets::standardBoxHostName();
    if (const Result<QHostAddress> address = NetworkTargets::resolveFirst(standardName); address.ok()) {
        endpoint.host = standardName;
        endpoint.address = *address;
        return endpoint;
    }
    endpoint.address = NetworkTargets::factoryAddress();
    endpoint.host = endpoint.address.toString();
    // The factory address comes from no lookup, so it is put to checkDestination() here before it
    // is returned.
    if (const VoidResult allowed = NetworkTargets::checkDestination(endpoint.address); !allowed.ok())
        return allowed.error();
    return endpoint;
}

} // namespace CapiHost
