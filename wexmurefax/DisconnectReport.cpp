/*
 * Turns the end of a call into status lines, a fax log entry and a final status. reportDisconnect
 * keeps the status of a call that got past dialling and only reports it. For a call still
 * dialling, reportClearedWhileDialling sorts the CAPI reason by range, and the order of its checks
 * matters, as each relies on the earlier ones having returned.
 */
#include "wexmurefax/DisconnectReport.h"

#include "wexmurefax/CapiConnectionSettings.h"
#include "wexmurefax/FaxLog.h"
#include "wexmurefax/StatusLines.h"

#include <QString>

namespace {

// ISDN causes the network clears a call with (reason 0x3480 + cause) and how they are told.
struct ClearingCause
{
    // The low part of the reason is the cause: 0x3491 - 0x3480 = 0x11 = 17, the "#17" in its text.
    // `info` is used as a format string with the destination as sole argument, so it must hold
    // exactly one %s and no other percent sign.
    quint16 reason;
    int status;
    const char *name;
    const char *info;  // German, with the destination for %s
};

constexpr ClearingCause ClearingCauses[] = {
    {0x3490, FaxCallClearedNormal, "Normal call clearing", "INFO: Keine Verbindung zu %s (#16)"},
    {0x3491, FaxCallUserBusy, "User busy", "INFO: Rufnummer %s besetzt (#17)"},
    {0x3492, FaxCallNoUserResponding, "No user responding", "INFO: Rufnummer %s reagiert nicht (#18)"},
    {0x3493, FaxCallNoAnswer, "No answer", "INFO: Keine Antwort bei Rufnummer %s (#19)"},
    {0x3495, FaxCallRejected, "Call rejected", "INFO: Anruf bei Rufnummer %s abgewiesen (#21)"},
    {0x349F, FaxCallTerminatedUnspecified, "Call terminated normal, unspecified", "INFO: Verbindung zu %s beendet (#31)"},
};

// The range leaves room for causes 0 to 127.
constexpr quint16 FirstClearingReason = 0x3480;
constexpr quint16 LastClearingReason = 0x34FF;
constexpr quint16 FirstLayerThreeReason = 0x3400;
constexpr quint16 NoLayerOneReason = 0x3301;

void line(const QString &text) { StatusLines::write(text); }

// The error line for a call that broke off, with its status and the CAPI reason.
void reportBrokenCall(int status, quint16 reason, FaxLog &log)
{
    const QString text = QString::asprintf("Error from Fax connection: %d (0x%x, CAPI result 0x%x)", status,
                                           static_cast<unsigned>(status), reason);
    line(QStringLiteral("NOTICE: ") + text);
    line(QStringLiteral("INFO: Verbindung abgebrochen..."));
    log.faxLogConnectionResult(QVXFaxLogConnectionFailed, text);
}

int reportClearedWhileDialling(quint16 reason, const QByteArray &destination, bool ownDisconnect, FaxLog &log)
{
    // Must come before the range check below, which would take reason 0 for a fatal CAPI error. If
    // we asked for the clearing but a reason came along, that reason is judged like any other.
    if (ownDisconnect && reason == 0) {
        line(QStringLiteral("INFO: Trennen..."));
        log.faxLogConnectionResult(QVXFaxLogConnectionFailed, QStringLiteral("Call ended before the line connection came up"));
        return FaxCallDialling;
    }
    if (reason < FirstLayerThreeReason) {
        line(QString::asprintf("NOTICE: Fatal CAPI connection error 0x%x", reason));
        if (reason == NoLayerOneReason)
            line(QStringLiteral("NOTICE: Maybe phone line used is not connected? (Analog vs. ISDN)"));
        line(QStringLiteral("INFO: Trennen..."));
        log.faxLogConnectionResult(QVXFaxLogConnectionFailed);
        return FaxCallFatalCapiError;
    }
    // What remains here lies from 0x3400 to 0x347F or above 0x34FF. It carries no ISDN cause, so
    // the call counts as broken off while dialling.
    if (reason < FirstClearingReason || reason > LastClearingReason) {
        reportBrokenCall(FaxCallDialling, reason, log);
        return FaxCallDialling;
    }

    line(QString::asprintf("NOTICE: Phone connection with %s could not be made", destination.constData()));
    for (const ClearingCause &cause : ClearingCauses) {
        if (cause.reason != reason)
            continue;
        const QString text = QStringLiteral("CAPI disconnect: ") + QLatin1String(cause.name);
        line(QStringLiteral("NOTICE: ") + text);
        if (cause.status == FaxCallClearedNormal)
            line(QStringLiteral("NOTICE: Box event log may give details if VoIP was used"));
        line(QString::asprintf(cause.info, destination.constData()));
        log.faxLogConnectionResult(QVXFaxLogConnectionFailed, text);
        return cause.status;
    }
    // A cause without a table entry is told by number: 0x3481 gives cause 1, shown as "#1".
    const int cause = reason - FirstClearingReason;
    line(QString::asprintf("NOTICE: CAPI disconnect: cause 0x%x", reason));
    line(QString::asprintf("INFO: Unerwartetes Verbindungsende %s (#%d)", destination.constData(), cause));
    log.faxLogConnectionResult(QVXFaxLogConnectionFailed, QString::asprintf("CAPI disconnect: cause #%d (0x%x)", cause, reason));
    return FaxCallClearedOtherCause;
}

} // namespace

int reportDisconnect(int status, quint16 reason, const QByteArray &destination, bool ownDisconnect, FaxLog &log)
{
    if (status == FaxCallDialling)
        return reportClearedWhileDialling(reason, destination, ownDisconnect, log);
    if (status == 0) {
        line(QStringLiteral("INFO: Verbindung beendet..."));
        log.faxLogConnectionResult(QVXFaxLogConnectionDisconnected);
    } else if (status > 0) {
        // A positive status gets a status line only; no connection result is logged here.
        line(QStringLiteral("INFO: Verbindung abgebrochen..."));
    } else {
        reportBrokenCall(status, reason, log);
    }
    return status;
}
