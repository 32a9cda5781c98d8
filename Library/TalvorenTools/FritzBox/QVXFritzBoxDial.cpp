/*
 * Dials and hangs up by sending the box commands with a port and, for dialling, a number. Both
 * calls refuse an empty port before they contact the box and then go through sendCommand, which
 * reports a failed load or an unsuccessful HTTP status as an error. issueCall also logs in first
 * and stops with the login's error if that fails.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxDial.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Platform/Log.h"

namespace {

const QString tag = QStringLiteral("FritzBox");

QVXError noPort()
{
    return QVXError(QVXFritzBoxDialErrorDomain, QVXFritzBoxDialErrorNoPort, QStringLiteral("No telephone port was chosen."));
}

// The box took the command: a success status (its login page was handled by the loading).
VoidResult sendCommand(QVXFritzBox &box, int type, const QVXFritzBoxParameters &parameters)
{
    const Result<QVXFritzBoxAnswer> answer = box.loadRequestOfType(type, parameters);
    if (!answer.ok())
        return answer.error();
    // A load that succeeded can still carry an error status: 200 to 299 pass, while 302 or 500
    // becomes QVXFritzBoxDialErrorRefused.
    const int status = answer->response.statusCode;
    if (status < 200 || status >= 300)
        return QVXError(QVXFritzBoxDialErrorDomain, QVXFritzBoxDialErrorRefused,
                        QStringLiteral("The box refused the command with HTTP status %1.").arg(status));
    return {};
}

} // namespace

namespace QVXFritzBoxDial {

VoidResult issueCall(QVXFritzBox &box, const QString &number, const QString &port)
{
    Log::info(tag, QStringLiteral("issue call to %1 on port %2").arg(number, port));
    if (port.isEmpty()) {
        Log::info(tag, QStringLiteral("could not issue call on nil port"));
        return noPort();
    }
    // Old firmware takes the password in a command of its own, before the dial command.
    if (const VoidResult loggedIn = box.login(); !loggedIn.ok()) {
        Log::info(tag, QStringLiteral("could not issue call: %1").arg(loggedIn.error().localizedDescription()));
        return loggedIn;
    }
    const VoidResult sent =
        sendCommand(box, QVXFritzBoxRequestDial, {{QVXFritzBoxToCallParameter, number}, {QVXFritzBoxPortParameter, port}});
    if (!sent.ok())
        Log::info(tag, QStringLiteral("could not issue call: %1").arg(sent.error().localizedDescription()));
    return sent;
}

// Unlike issueCall, this makes no login call of its own and does not log a failed command; the
// caller learns of it from the result alone.
VoidResult cancelCallOnPhonePort(QVXFritzBox &box, const QString &port)
{
    Log::info(tag, QStringLiteral("cancel call"));
    if (port.isEmpty()) {
        Log::info(tag, QStringLiteral("could not cancel call on nil port"));
        return noPort();
    }
    return sendCommand(box, QVXFritzBoxRequestHangUp, {{QVXFritzBoxPortParameter, port}});
}

// The "1" stands in only when there are no port records at all. A first record without the port
// key gives an empty string, which issueCall and cancelCallOnPhonePort reject as no port.
QString configPort(const QVXFritzBox &box)
{
    const QVariantList ports = box.availablePhonePorts();
    if (ports.isEmpty())
        return QStringLiteral("1");
    return ports.first().toMap().value(QVXFritzBoxDialFonPortKey).toString();
}

} // namespace QVXFritzBoxDial
