#pragma once

#include <QByteArray>
#include <QString>

// What one attempt of a fax call needs; the job flow fills it before each attempt.
struct CapiConnectionSettings
{
    quint32 controller = 0;          // the CAPI controller the call goes out on
    quint32 cipValue = 0;            // 0 means 4 (3.1 kHz audio); 17 for group 3 fax over VoIP
    QString capiHost;                // empty: the remote CAPI layer's default host
    int modemSelection = 0;          // 0: the fax engine's own modems
    QByteArray localStationIdentifier;  // UTF-8
    QByteArray headerInfo;           // the page header's text, code page 850 (headerInfoFor)
    QByteArray callingNumber;        // our MSN; empty for none
    QByteArray destinationNumber;    // as dialled, prefix included
    QString fileToSend;              // the multi-page TIFF file
    int pageCount = 0;               // pages in it, for the call's time limit

    // What a party number may hold: digits, "*" and "#".
    static constexpr qsizetype MaxNumberDigits = 20;
    static bool isDialString(const QByteArray &number);

    // The page header as the fax engine draws it: code page 850, at most MaxHeaderInfoBytes.
    static constexpr qsizetype MaxHeaderInfoBytes = 50;
    static QByteArray headerInfoFor(const QString &text);
    // The header's text again, for diagnostics.
    QString headerInfoText() const;
};

// How long the engine waits. A cancellation takes effect within one wait; a box
// that sends nothing at all for the idle limit has gone away, even if TCP has
// not noticed yet, and the call is given up.
//
// Once we have asked for the call to end (a cancel, the call's time limit, the
// fax done) the box has `clearingSeconds` to clear it; then we clear the line
// ourselves (DISCONNECT_REQ) and wait `lastGraceSeconds` more before the call
// is given up and the application released. A call may last
// `callSecondsBase` plus `callSecondsPerPage` for each page from dialling.
struct FaxCallLimits
{
    double waitSeconds = 5;
    double idleLimitSeconds = 75;
    double clearingSeconds = 10;
    double lastGraceSeconds = 2;
    double callSecondsBase = 120;
    double callSecondsPerPage = 180;
};

// What transmit_fax returns: 0 for a sent fax, a connection status (below) or
// the fax engine's positive completion code when the call ended otherwise, or
// one of the set-up failures.
enum TransmitFaxResult {
    TransmitFaxSucceeded = 0,
    TransmitFaxInitialisationFailed = 1,
    TransmitFaxFileMissing = 2,
    TransmitFaxNoNumber = 3,
    TransmitFaxConnectRequestFailed = 4,
    TransmitFaxMessageLoopFailed = 7,
    TransmitFaxReleaseFailed = 8,
};

// A call's status as it goes on. Negative values below -4 say why the network
// cleared the call before the line connection came up.
enum FaxCallStatus {
    FaxCallInPhaseB = -1,        // T.30 phase B begun, phase E still to come
    FaxCallDialling = -2,        // CONNECT_REQ sent; the line connection is not up
    FaxCallLineActive = -3,      // CONNECT_B3_REQ sent
    FaxCallB3Connected = -4,     // fax modem made, T.30 phase B still to come
    FaxCallClearedOtherCause = -6,
    FaxCallClearedNormal = -16,
    FaxCallUserBusy = -17,
    FaxCallNoUserResponding = -18,
    FaxCallNoAnswer = -19,
    FaxCallRejected = -21,
    FaxCallTerminatedUnspecified = -31,
    FaxCallFatalCapiError = -41,
};
