/*
 * Feeds reportDisconnect a table of call endings and checks what it produces for each: the status
 * it returns, the status lines it writes and the entry it leaves in the fax log. The first rows
 * are calls that ended while still dialling, where the CAPI reason decides the result; the last
 * rows are calls whose line had been up, where the status passed in is returned unchanged. Every
 * row runs in its own environment, so the output of one cannot satisfy or spoil another.
 */
#include "tests/wexmurefax/BackendTestEnvironment.h"
#include "wexmurefax/CapiConnectionSettings.h"
#include "wexmurefax/DisconnectReport.h"
#include "wexmurefax/FaxLog.h"

#include <gtest/gtest.h>

namespace {

// One call ending: the first three fields are the input, the others are what must come out.
struct Case
{
    // How far the call had come: a negative FaxCall value for a call that did not finish, 0 for a
    // completed fax, a positive number for a completion code.
    int status;
    quint16 reason;
    // Matters while dialling with reason 0: false makes it a fatal CAPI error, true an ordinary
    // end. With FaxCallLineActive the error is reported even when this is true.
    bool ownDisconnect;
    // Differs from status only for dialling calls whose reason names a cause or a fatal error;
    // reasons 0x3402 and 0x3500 leave it at FaxCallDialling.
    int expectedStatus;
    // The complete output in order, since the whole list is compared; an additional line fails the
    // case too.
    QList<QByteArray> lines;
    QByteArray logEntry;  // kind, code and text; empty for none
};

} // namespace

TEST(DisconnectReport, TellsHowTheCallEndedByStatusAndReason)
{
    // For reasons of the form 0x34xx with a cause, the number after "#" is the low seven bits:
    // 0x3491 gives 0x11, which is 17, and 0x349A gives 0x1A, which is 26. The second of these has
    // no text of its own, so its notice and log entry show the raw value instead. The negative
    // statuses appear as signed and as 32-bit hexadecimal numbers, for instance -2 as 0xfffffffe.
    const Case cases[] = {
        {FaxCallDialling, 0x3491, false, FaxCallUserBusy,
         {"NOTICE: Phone connection with 0301 could not be made", "NOTICE: CAPI disconnect: User busy",
          "INFO: Rufnummer 0301 besetzt (#17)"},
         "Connection\t100\tCAPI disconnect: User busy"},
        {FaxCallDialling, 0x3490, false, FaxCallClearedNormal,
         {"NOTICE: Phone connection with 0301 could not be made", "NOTICE: CAPI disconnect: Normal call clearing",
          "NOTICE: Box event log may give details if VoIP was used", "INFO: Keine Verbindung zu 0301 (#16)"},
         "Connection\t100\tCAPI disconnect: Normal call clearing"},
        {FaxCallDialling, 0x3492, false, FaxCallNoUserResponding,
         {"NOTICE: Phone connection with 0301 could not be made", "NOTICE: CAPI disconnect: No user responding",
          "INFO: Rufnummer 0301 reagiert nicht (#18)"},
         "Connection\t100\tCAPI disconnect: No user responding"},
        {FaxCallDialling, 0x3493, false, FaxCallNoAnswer,
         {"NOTICE: Phone connection with 0301 could not be made", "NOTICE: CAPI disconnect: No answer",
          "INFO: Keine Antwort bei Rufnummer 0301 (#19)"},
         "Connection\t100\tCAPI disconnect: No answer"},
        {FaxCallDialling, 0x3495, false, FaxCallRejected,
         {"NOTICE: Phone connection with 0301 could not be made", "NOTICE: CAPI disconnect: Call rejected",
          "INFO: Anruf bei Rufnummer 0301 abgewiesen (#21)"},
         "Connection\t100\tCAPI disconnect: Call rejected"},
        {FaxCallDialling, 0x349F, false, FaxCallTerminatedUnspecified,
         {"NOTICE: Phone connection with 0301 could not be made",
          "NOTICE: CAPI disconnect: Call terminated normal, unspecified", "INFO: Verbindung zu 0301 beendet (#31)"},
         "Connection\t100\tCAPI disconnect: Call terminated normal, unspecified"},
        {FaxCallDialling, 0x349A, false, FaxCallClearedOtherCause,
         {"NOTICE: Phone connection with 0301 could not be made", "NOTICE: CAPI disconnect: cause 0x349a",
          "INFO: Unerwartetes Verbindungsende 0301 (#26)"},
         "Connection\t100\tCAPI disconnect: cause #26 (0x349a)"},
        {FaxCallDialling, 0x3301, false, FaxCallFatalCapiError,
         {"NOTICE: Fatal CAPI connection error 0x3301", "NOTICE: Maybe phone line used is not connected? (Analog vs. ISDN)",
          "INFO: Trennen..."},
         "Connection\t100\tConnection failed"},
        {FaxCallDialling, 0, false, FaxCallFatalCapiError,
         {"NOTICE: Fatal CAPI connection error 0x0", "INFO: Trennen..."}, "Connection\t100\tConnection failed"},
        // Cleared because we asked: no CAPI error.
        {FaxCallDialling, 0, true, FaxCallDialling, {"INFO: Trennen..."},
         "Connection\t100\tCall ended before the line connection came up"},
        {FaxCallDialling, 0x3402, false, FaxCallDialling,
         {"NOTICE: Error from Fax connection: -2 (0xfffffffe, CAPI result 0x3402)", "INFO: Verbindung abgebrochen..."},
         "Connection\t100\tError from Fax connection: -2 (0xfffffffe, CAPI result 0x3402)"},
        {FaxCallDialling, 0x3500, false, FaxCallDialling,
         {"NOTICE: Error from Fax connection: -2 (0xfffffffe, CAPI result 0x3500)", "INFO: Verbindung abgebrochen..."},
         "Connection\t100\tError from Fax connection: -2 (0xfffffffe, CAPI result 0x3500)"},
        // Once the line was up the status stands, whatever the reason.
        {0, 0x3490, true, 0, {"INFO: Verbindung beendet..."}, "Connection\t103\tDisconnected"},
        {5, 0x3490, true, 5,  // a completion code of the fax engine
         {"INFO: Verbindung abgebrochen..."}, ""},
        {FaxCallInPhaseB, 0x3490, false, FaxCallInPhaseB,
         {"NOTICE: Error from Fax connection: -1 (0xffffffff, CAPI result 0x3490)", "INFO: Verbindung abgebrochen..."},
         "Connection\t100\tError from Fax connection: -1 (0xffffffff, CAPI result 0x3490)"},
        {FaxCallLineActive, 0, true, FaxCallLineActive,
         {"NOTICE: Error from Fax connection: -3 (0xfffffffd, CAPI result 0x0)", "INFO: Verbindung abgebrochen..."},
         "Connection\t100\tError from Fax connection: -3 (0xfffffffd, CAPI result 0x0)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::asprintf("status %d reason 0x%x", c.status, c.reason).toStdString());
        BackendTestEnvironment backend;
        FaxLog log(FaxJobContext{QStringLiteral("7"), {}, QStringLiteral("alice"), QStringLiteral("Letter")});

        EXPECT_EQ(reportDisconnect(c.status, c.reason, "0301", c.ownDisconnect, log), c.expectedStatus);

        // Holds only because the environment is new for this row; a shared one would still contain
        // the lines of the rows before.
        EXPECT_EQ(backend.status.lines(), c.lines);
        const QList<QByteArray> logLines = BackendTestEnvironment::contents(FaxLog::logPath()).split('\n');
        // Drops the four leading tab-separated fields and joins the rest, which leaves kind, code
        // and text. An empty log still splits into one empty element, so first() is valid and the
        // result is empty, as the row without an entry expects.
        EXPECT_EQ(logLines.first().split('\t').mid(4).join('\t'), c.logEntry);
    }
}
