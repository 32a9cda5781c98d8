#pragma once

class CapiBoxProbe;
class FaxTransmitter;

// The CUPS backend's command line:
//   (no argument)                         the device listing
//   -v                                    the version, the listing and each box's CAPI information
//   job-id user title copies options      sends the job data on standard input
//   job-id user title copies options file sends the named file
// Anything else prints the usage line and gives 1.
namespace Backend {

inline constexpr char Version[] = "2.0.0";

// Returns the exit code. SIGTERM handling and the Qt application are main's.
int run(int argc, char **argv, FaxTransmitter &transmitter, CapiBoxProbe &probe);

} // namespace Backend
