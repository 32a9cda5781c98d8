#pragma once

#include <QString>

// Names of the box on the network.
namespace QVXFritzBoxHost {

// The name the box is known by, which names its keychain items: for an address
// the name a reverse lookup gives, for a name the name itself; when that name
// is missing or "localhost", the address. Blocks for the lookup.
QString mainNameForAddress(const QString &hostOrAddress);

// Where to look for a box when none is configured: the box's standard host name
// when it resolves, else the box's factory address. Logs which it chose.
QString defaultHost();

} // namespace QVXFritzBoxHost
