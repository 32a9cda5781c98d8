#pragma once

#include "Platform/Result.h"

#include <QString>

#include <chrono>

class QVXFritzBox;

// The box's service codes: dialled through click-to-dial on the configuration
// port, they switch the box's own services on or off. The telephone is hung up
// one second later (Clock::sleepFor, so tests see the delay). Blocks the
// calling thread; run it off the main thread.
namespace QVXFritzBoxServiceCodes {

inline const QString monitorOn = QStringLiteral("#96*5*");
inline const QString monitorOff = QStringLiteral("#96*4*");
inline const QString capiOn = QStringLiteral("#96*3*");
inline const QString capiOff = QStringLiteral("#96*2*");
inline constexpr std::chrono::milliseconds hangUpDelay{1000};

// The call-monitor port.
VoidResult enableMonitor(QVXFritzBox &box, bool on);
// The remote CAPI port.
VoidResult enableCAPI(QVXFritzBox &box, bool on);

} // namespace QVXFritzBoxServiceCodes
