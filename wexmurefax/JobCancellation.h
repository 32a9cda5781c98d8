#pragma once

#include <QByteArray>

// CUPS cancels a job with SIGTERM. The first signal marks the job cancelled
// and asks the fax call to clear; the run then ends by itself. A second one
// removes the job's work folder and ends the backend at once. The handler
// makes only async-signal-safe calls.
namespace JobCancellation {

// Installs the handler; `interrupt` (async-signal-safe, may be null) is called on the first signal.
void install(void (*interrupt)());
bool isCancelled();

// The work folder the second signal removes (copied, so it stays valid in the handler).
void setWorkFolder(const QByteArray &folder);
void clearWorkFolder();
// Removes the run's files (JobWorkFolder's names) and the folder; async-signal-safe.
void removeWorkFolder(const char *folder);

// What the handler does, for tests that cannot send themselves signals.
void handleSignal();
void reset();

} // namespace JobCancellation
