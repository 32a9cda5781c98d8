/*
 * Chooses the text that names the box as a host. A usable name is preferred to an address, and
 * neither an empty name nor "localhost" in any case counts as usable. Failed lookups are not
 * reported: the functions fall back to an address or to the given text.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxHost.h"

#include "Platform/Log.h"
#include "Platform/NetworkTargets.h"

#include <QHostAddress>

namespace {

const QString tag = QStringLiteral("FritzBox");

bool isUsableName(const QString &name)
{
    return !name.isEmpty() && name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0;
}

} // namespace

namespace QVXFritzBoxHost {

QString mainNameForAddress(const QString &hostOrAddress)
{
    const QString host = hostOrAddress.trimmed();
    if (host.isEmpty())
        return {};
    const QHostAddress address(host);
    if (!address.isNull()) {
        const Result<QString> name = NetworkTargets::reverseLookup(address);
        return name.ok() && isUsableName(*name) ? *name : address.toString();
    }
    if (isUsableName(host))
        return host;
    // Only "localhost" gets this far, so it is replaced by its address, or kept when it does not
    // resolve.
    const Result<QHostAddress> resolved = NetworkTargets::resolveFirst(host);
    return resolved.ok() ? resolved->toString() : host;
}

QString defaultHost()
{
    const QString name = NetworkTargets::standardBoxHostName();
    // The lookup only tests whether the name resolves; the name is returned, not the address
    // found.
    if (NetworkTargets::resolveFirst(name).ok()) {
        Log::info(tag, QStringLiteral("set box address to default name %1").arg(name));
        return name;
    }
    const QString address = NetworkTargets::factoryAddress().toString();
    Log::info(tag, QStringLiteral("set box address to default IP %1").arg(address));
    return address;
}

} // namespace QVXFritzBoxHost
