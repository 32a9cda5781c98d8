#include "CAPI20/RealTimeThread.h"

#include "Platform/Log.h"

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace RealTimeThread {

bool raiseCurrentThread()
{
    sched_param parameters {};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR);
    const int result = pthread_setschedparam(pthread_self(), SCHED_RR, &parameters);
    if (result == 0)
        return true;
    static std::atomic<bool> reported {false};
    if (!reported.exchange(true)) {
        Log::info(QStringLiteral("CapiStream"),
                  QStringLiteral("real-time priority not granted (%1); call audio runs at normal priority")
                      .arg(QString::fromLocal8Bit(std::strerror(result))));
    }
    return false;
}

} // namespace RealTimeThread
