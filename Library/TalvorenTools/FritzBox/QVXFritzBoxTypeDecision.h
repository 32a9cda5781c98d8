#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Whether the configured box is one of the TR-064 devices discovery found.
namespace QVXFritzBoxTypeDecision {

using MainName = std::function<QString(const QString &hostOrAddress)>;

// The TR-064 port of the first device (by its description URL) whose host, or
// that host's main name, is the configured host or the box's main name; host
// names compare without regard to case. Nothing when no device is the box.
std::optional<quint16> tr064PortOfBox(const QList<QUrl> &devices, const QString &host, const QString &mainHost,
                                      const MainName &mainNameForAddress);

} // namespace QVXFritzBoxTypeDecision
