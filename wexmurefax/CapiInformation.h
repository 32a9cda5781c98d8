#pragma once

#include <QString>

#include <cstdio>

// The CAPI information of a box for people (the backend's "-v"): its
// profile, each controller's manufacturer, versions, serial number, protocols
// and supplementary services. The dump goes to `out`, errors to `err`.
namespace CapiInformation {

// 0 done, 1 the CAPI application could not be registered, 2 no CAPI or no
// profile. An empty host keeps the CAPI host as it is. Every wait for the box
// is bounded, and the application is released before returning.
int capiinfo(const QString &host, std::FILE *out, std::FILE *err);

// The names of the set bits of a mask, in bit order ("reserved <n>" for bits without one).
QStringList globalOptionNames(quint32 mask);
QStringList b1ProtocolNames(quint32 mask);
QStringList b2ProtocolNames(quint32 mask);
QStringList b3ProtocolNames(quint32 mask);
QStringList supplementaryServiceNames(quint32 mask);

} // namespace CapiInformation
