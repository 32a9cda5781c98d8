#pragma once

#include <QString>

// What transmit_fax returned: a TransmitFaxResult of its own (the attempt
// failed before or around the call), or the call's status. Positive values of
// the two overlap, so the engine says which it is.
struct FaxCallReport
{
    bool engineFailure = false;
    bool timedOut = false;  // the call outlasted its time limit and was cleared
    bool givenUp = false;   // the box did not end the call when asked; the application was released
};

// Why an attempt that ended with `status` (not 0) sent no fax, in words for the
// user: the one ERROR line of a failed attempt, which CUPS keeps as the job's
// status while it holds the job for its retry.
QString describeFailedCall(int status, const FaxCallReport &report);
