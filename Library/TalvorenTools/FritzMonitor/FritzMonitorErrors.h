#pragma once

#include "Platform/QVXError.h"

// The errors of the call monitor's connection as the user is shown them.
namespace FritzMonitorErrors {

// A POSIX error that says the network or the box is not reachable: network
// down or unreachable, connection refused, reset or aborted, host down or
// unreachable, timed out, and the other socket conditions of that family.
bool isNetworkCondition(const QVXError &error);

// The error to show for a stream error: for a network condition the monitor's
// own error (QVXFritzMonitorErrorDomain, code 1) with a recovery suggestion, the
// options "Restart Monitor", "Switch off monitor" and "Ignore" (indexes 0, 1, 2)
// and the stream error as the underlying error; any other error as it is.
QVXError errorToPresent(const QVXError &streamError);

} // namespace FritzMonitorErrors
