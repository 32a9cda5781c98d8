#pragma once

#include "Platform/Result.h"

#include <QString>

class QVXFritzBox;

inline const QString QVXFritzBoxDialErrorDomain = QStringLiteral("QVXFritzBoxDialErrorDomain");

enum QVXFritzBoxDialErrorCode {
    QVXFritzBoxDialErrorNoPort = 1,   // no telephone port to ring
    QVXFritzBoxDialErrorRefused = 2,  // the box answered the command with an error status
};

// Click-to-dial: the box rings one of its telephones and dials a number there.
// Each call blocks for the HTTP round trips; run them off the main thread.
namespace QVXFritzBoxDial {

// Has the box ring the telephone on `port` (a port record's "FONPORT") and dial
// `number`. Succeeds only when the box took the command: it answered with a
// success status and not with its login page (after one new login). Nothing is
// sent without a port or when no session can be had.
VoidResult issueCall(QVXFritzBox &box, const QString &number, const QString &port);

// Hangs up the telephone on `port`.
VoidResult cancelCallOnPhonePort(QVXFritzBox &box, const QString &port);

// The port for the box's service codes: the first port record's "FONPORT", or "1".
QString configPort(const QVXFritzBox &box);

} // namespace QVXFritzBoxDial
