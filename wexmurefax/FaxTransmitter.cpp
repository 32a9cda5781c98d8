/*
 * Forwards the transmitter interface to the CAPI host setting, the controller lookup, the thread's
 * scheduling and the fax engine, and keeps no state of its own between calls.
 */
#include "wexmurefax/FaxTransmitter.h"

#include "CAPI20/CapiHost.h"
#include "CAPI20/RealTimeThread.h"
#include "wexmurefax/CapiControllerSelection.h"
#include "wexmurefax/CapiFaxEngine.h"

void CapiFaxTransmitter::setCapiHost(const QString &host) { CapiHost::set(host); }

Result<int> CapiFaxTransmitter::controllerForType(int type) { return getCapiControllerForType(type); }

bool CapiFaxTransmitter::raisePriority() { return RealTimeThread::raiseCurrentThread(); }

int CapiFaxTransmitter::transmit(const CapiConnectionSettings &settings, FaxLog &log, JobStore &store, FaxCallReport &report)
{
    return transmit_fax(settings, log, store, {}, &report);
}
