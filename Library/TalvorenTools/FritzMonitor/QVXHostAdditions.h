#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

namespace QVXHostAdditions {

// Every address and every name of a host, each once: the name as given, its
// addresses, and the names the addresses resolve back to (through
// NetworkTargets). Blocks for the reverse lookups.
QStringList addressesAndNames(const QString &hostName, const QList<QHostAddress> &addresses);

} // namespace QVXHostAdditions
