/*
 * Compares each device's host and main name with both names of the box and stops at the first
 * match.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxTypeDecision.h"

namespace {

bool sameHost(const QString &a, const QString &b)
{
    // An empty name matches nothing, so two unknown main names do not pass for the same box.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

namespace QVXFritzBoxTypeDecision {

std::optional<quint16> tr064PortOfBox(const QList<QUrl> &devices, const QString &host, const QString &mainHost,
                                      const MainName &mainNameForAddress)
{
    for (const QUrl &device : devices) {
        const QString deviceHost = device.host();
        if (deviceHost.isEmpty())
            continue;
        const QString deviceMain = mainNameForAddress(deviceHost);
        const bool isBox = sameHost(host, deviceHost) || sameHost(host, deviceMain) || sameHost(mainHost, deviceHost) ||
                           sameHost(mainHost, deviceMain);
        // Without an explicit port the scheme decides: 443 for https, otherwise 80.
        const int port = device.port(device.scheme() == QLatin1String("https") ? 443 : 80);
        if (isBox && port > 0 && port <= 65535)
            return quint16(port);
    }
    return std::nullopt;
}

} // namespace QVXFritzBoxTypeDecision
