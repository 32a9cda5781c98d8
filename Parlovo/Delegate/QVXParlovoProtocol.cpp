/*
 * Holds the process-wide pointer behind current() in an atomic, so it can be read from any thread.
 */
#include "Parlovo/Delegate/QVXParlovoProtocol.h"

#include <atomic>

namespace {

std::atomic<QVXParlovoProtocol *> currentDelegate{nullptr};

} // namespace

QVXParlovoProtocol::~QVXParlovoProtocol()
{
    QVXParlovoProtocol *self = this;
    // Clears the pointer only while it still names this object, so a delegate that goes late does
    // not unset its successor.
    currentDelegate.compare_exchange_strong(self, nullptr);
}

QVXParlovoProtocol *QVXParlovoProtocol::current()
{
    return currentDelegate;
}

void QVXParlovoProtocol::becomeCurrent()
{
    currentDelegate = this;
}
