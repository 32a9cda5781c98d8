// Linked into every fuzz target.
#include "fuzz/FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <syslog.h>

namespace {

// Millions of runs would fill the system log: only emergencies pass.
[[maybe_unused]] const int quietSystemLog = setlogmask(LOG_MASK(LOG_EMERG));

} // namespace

void fuzzFailure(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}
