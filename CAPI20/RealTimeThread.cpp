/*
 * Moves the calling thread to real-time scheduling and turns a refusal into a false result and a
 * log line, so the caller can carry on either way.
 */
#include "CAPI20/RealTimeThread.h"

#include "Platform/Log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sched.h>

namespace RealTimeThread {

bool raiseCurrentThread()
{
    sched_param parameters {};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    // The calling thread only; programs it starts begin at normal priority.
    const int result = sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &parameters) == 0 ? 0 : errno;
    if (result == 0)
        return true;
    static std::atomic<bool> reported {false};
    // exchange() returns the old value, so exactly one thread logs even when several are refused
    // at the same moment.
    if (!reported.exchange(true)) {
        Log::info(QStringLiteral("CapiStream"),
                  QStringLiteral("real-time priority not granted (%1); call audio runs at normal priority")
                      .arg(QString::fromLocal8Bit(std::strerror(result))));
    }
    return false;
}

} // namespace RealTimeThread
