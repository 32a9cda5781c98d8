#pragma once

#include "wexmurefax/CapiConnectionSettings.h"
#include "wexmurefax/FaxCallOutcome.h"

class FaxLog;
class JobStore;

// Places one outgoing fax call through the box's remote CAPI and carries it to
// its end: registers a CAPI application, dials, opens a transparent B3
// connection, pumps the call's A-law audio between the box and the fax modem
// block for block, and tells how the call ended in status lines and the fax
// log. Returns a TransmitFaxResult, a FaxCallStatus or the fax engine's
// completion code (see CapiConnectionSettings.h); `report`, when given, says which.
int transmit_fax(const CapiConnectionSettings &capiConnection, FaxLog &log, JobStore &store,
                 const FaxCallLimits &limits = {}, FaxCallReport *report = nullptr);

// Asks the call to be cleared; the only call that is safe in a signal handler.
// It takes effect before the engine's next wait. A call that has no PLCI yet is
// cleared once it has one; asked before dialling, the next attempt does not dial.
void interrupt_connections();
