/*
 * Puts the end of a failed fax attempt into words. The report's flags are asked first, then a
 * positive status that belongs to the call is worded by TFax, and what remains is looked up in one
 * switch that serves both the call's and the engine's codes. FaxJob::sendCopies writes the phrase
 * into its ERROR line, after the number it dialled.
 */
#include "wexmurefax/FaxCallOutcome.h"

#include "wexmurefax/CapiConnectionSettings.h"
#include "wexmurefax/TFax.h"

QString describeFailedCall(int status, const FaxCallReport &report)
{
    // The flags outrank the status: once the call was cleared on its time limit or given up, the
    // number alone would not tell the user why.
    if (report.timedOut)
        return QStringLiteral("the call took longer than a fax of its pages may and was cleared");
    if (report.givenUp)
        return QStringLiteral("the box did not end the call when asked, so it was given up");
    // engineFailure decides whose number this is. Status 3 with the flag unset becomes a
    // completion text followed by (3); with the flag set the same 3 goes on to the switch.
    if (status > 0 && !report.engineFailure)
        return QStringLiteral("the fax exchange with the far end failed: %1 (%2)")
            .arg(QString::fromLatin1(TFax::completionText(status)))
            .arg(status);
    switch (status) {
    case FaxCallUserBusy: return QStringLiteral("the line is busy");
    case FaxCallNoAnswer: return QStringLiteral("no one answers");
    case FaxCallNoUserResponding: return QStringLiteral("the number does not respond");
    case FaxCallRejected: return QStringLiteral("the call was refused");
    case FaxCallClearedNormal: return QStringLiteral("the call could not be made (the box's event log may say why)");
    case FaxCallTerminatedUnspecified: return QStringLiteral("the call was ended before it was answered");
    case FaxCallClearedOtherCause: return QStringLiteral("the network cleared the call before it was answered");
    case FaxCallFatalCapiError: return QStringLiteral("the box could not place the call (is the line in the fax settings connected?)");
    case FaxCallDialling: return QStringLiteral("the box did not place the call");
    case FaxCallLineActive: return QStringLiteral("the line was answered, but no connection for the fax came up");
    case FaxCallB3Connected: return QStringLiteral("the far end did not answer as a fax machine");
    case FaxCallInPhaseB: return QStringLiteral("the call was dropped during the transfer");
    case TransmitFaxInitialisationFailed: return QStringLiteral("the box's remote CAPI could not be reached");
    case TransmitFaxFileMissing: return QStringLiteral("the fax pages were missing");
    case TransmitFaxNoNumber: return QStringLiteral("the number cannot be dialled");
    case TransmitFaxConnectRequestFailed: return QStringLiteral("the box could not be asked to dial");
    case TransmitFaxMessageLoopFailed: return QStringLiteral("the connection to the box broke off");
    case TransmitFaxReleaseFailed: return QStringLiteral("the connection to the box could not be closed");
    // A status without a phrase of its own still reaches the user as a number.
    default: return QStringLiteral("the call failed with status %1").arg(status);
    }
}
