#pragma once

#include "Parlovo/Fax/FaxLogItems.h"
#include "Parlovo/Fax/TFTable.h"

// The user's fax jobs, read from the user's copy of the fax log: one line per
// event of a job, tab-separated (time, "Job n", user, number, kind, code, text).
namespace FaxLogJobs {

// "wexmurefax.log" in the user's fax folder, which the intake fills.
QString userLogPath();

// The empty table the log is read into: its seven columns, tab-separated.
TFTable emptyTable();

// The jobs of the table's rows, newest first. Consecutive rows of one job id
// are one job; a job that ran again after other jobs' lines is a job of its
// own. Each exchange with the far end ends with a line for the page after the
// last one confirmed ("will retry", whatever the outcome), which is left out.
// Texts the suite knows are translated (the messages, and the kinds
// "Document ", "Connection", "Page "). A row whose time cannot be read is
// logged and skipped.
FaxJobs fromTable(const TFTable &table);

// The jobs of the log at `path`; none when there is no log yet. A log that
// cannot be read is logged and gives none.
FaxJobs read(const QString &path = userLogPath());

} // namespace FaxLogJobs
