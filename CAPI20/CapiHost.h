#pragma once

#include "Platform/Result.h"

#include <QHostAddress>
#include <QString>

// Where new remote CAPI connections go. Set explicitly by the program (before it
// registers an application; an application keeps the host it was registered
// with). Without a setting, the environment variable "QVXCAPIHost" as it was
// when first needed; without that, the box's standard host name when it
// resolves, else the box's factory address. The port is the CAPI port of
// NetworkTargets unless a setting gives another.
struct CapiEndpoint
{
    QString host;          // as configured, for messages
    QHostAddress address;  // where to connect
    quint16 port = 0;
};

namespace CapiHost {

// An empty host means the box's standard host name (else its factory address).
void set(const QString &host, quint16 port = 0);
// The configured host: the setting, else "QVXCAPIHost"; empty for the default.
QString configured();
// Resolves the current target through NetworkTargets.
Result<CapiEndpoint> resolve();

} // namespace CapiHost
