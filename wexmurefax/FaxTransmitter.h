#pragma once

#include "Platform/Result.h"
#include "wexmurefax/CapiConnectionSettings.h"
#include "wexmurefax/FaxCallOutcome.h"

#include <QString>

class FaxLog;
class JobStore;

// What the job flow needs of the box for its calls; the fax call over remote
// CAPI in the backend, a scripted far end in tests.
class FaxTransmitter
{
public:
    virtual ~FaxTransmitter() = default;

    // Makes the device URI's host the target of CAPI connections.
    virtual void setCapiHost(const QString &host) = 0;
    // The controller for a line type (CapiControllerType) of the box.
    virtual Result<int> controllerForType(int type) = 0;
    // Real-time scheduling for the call; false when the system refuses it.
    virtual bool raisePriority() = 0;
    // One call: 0 sent, else a connection status, a completion or a set-up failure code (`report` says which).
    virtual int transmit(const CapiConnectionSettings &settings, FaxLog &log, JobStore &store, FaxCallReport &report) = 0;
};

// The real thing: remote CAPI to the box, the fax engine, the thread's real-time priority.
class CapiFaxTransmitter final : public FaxTransmitter
{
public:
    void setCapiHost(const QString &host) override;
    Result<int> controllerForType(int type) override;
    bool raisePriority() override;
    int transmit(const CapiConnectionSettings &settings, FaxLog &log, JobStore &store, FaxCallReport &report) override;
};
