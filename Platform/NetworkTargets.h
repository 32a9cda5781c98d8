#pragma once

#include "Platform/Result.h"

#include <QHostAddress>
#include <QList>
#include <QString>

// Every address and port the suite talks to, and every name resolution.
// Defaults are the box's own values; environment variables (read once) and the
// setters (tests, the demo) override them. With PARLOVO_LOOPBACK_ONLY=1 any
// destination or lookup outside 127.0.0.0/8 is refused with an error, so a
// forgotten override fails instead of reaching the network.
//
// Environment: PARLOVO_PORT_<HTTP|CALLMONITOR|TR064|CAPI|CAPI_PROBE|CAPI_PROBE_LOCAL|FTP|SSDP>,
// PARLOVO_BOX_HOSTNAME, PARLOVO_BOX_FACTORY_ADDRESS, PARLOVO_SSDP_ADDRESS,
// PARLOVO_PROBE_BROADCASTS (comma-separated addresses), PARLOVO_HOSTS (a file in
// /etc/hosts format: the static host table), PARLOVO_DIRECTORY_<KEY> (directory-service URLs).
namespace NetworkTargets {

enum class Port {
    Http,            // the web interface, 80
    CallMonitor,     // 1012
    TR064,           // 49000
    Capi,            // remote CAPI over TCP, 5031
    CapiProbe,       // the UDP probe's destination, 5031
    CapiProbeLocal,  // the UDP probe's own port, 5031
    Ftp,             // 21
    Ssdp,            // 1900
};

quint16 port(Port which);
void setPort(Port which, quint16 value);

QString standardBoxHostName();      // "fritz.box"
void setStandardBoxHostName(const QString &name);
QHostAddress factoryAddress();      // 192.168.178.1
void setFactoryAddress(const QHostAddress &address);
QHostAddress ssdpAddress();         // 239.255.255.250
void setSsdpAddress(const QHostAddress &address);
// Where the CAPI probe goes when no host is configured: the broadcast address of
// every IPv4 interface, unless overridden.
QList<QHostAddress> probeBroadcastDestinations();
void setProbeBroadcastDestinations(const QList<QHostAddress> &destinations);

// A directory-service URL by key; the default unless PARLOVO_DIRECTORY_<KEY> or
// setDirectoryUrl gives another.
QString directoryUrl(const QString &key, const QString &defaultUrl);
void setDirectoryUrl(const QString &key, const QString &url);

// Static host table entries take precedence over the system resolver.
void addHost(const QString &name, const QHostAddress &address);
void clearHosts();

bool loopbackOnly();
void setLoopbackOnly(bool on);

// Refused under the loopback-only rule when outside 127.0.0.0/8.
VoidResult checkDestination(const QHostAddress &address);
// Forward lookup, IPv4 addresses first. Blocks the calling thread.
Result<QList<QHostAddress>> resolve(const QString &hostName);
Result<QHostAddress> resolveFirst(const QString &hostName);
// Reverse lookup: the name of an address.
Result<QString> reverseLookup(const QHostAddress &address);

// "host:port:address" for CURLOPT_RESOLVE, so libcurl connects where we resolved.
QByteArray curlResolveEntry(const QString &hostName, quint16 port, const QHostAddress &address);

// Forgets every override and reads the environment again.
void reset();

} // namespace NetworkTargets
