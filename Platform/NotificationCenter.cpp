/*
 * Filters a single observer list by name and sender: each observer is wrapped in a check that runs
 * at every post, so posting costs a call per registered observer.
 */
#include "Platform/NotificationCenter.h"

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never destroyed: threads may still post while the process exits.
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

Subscription NotificationCenter::addObserver(const QString &name, const void *sender, Observer observer)
{
    return m_observers.add([name, sender, observer = std::move(observer)](const Notification &notification) {
        // The sender is only compared by address, never dereferenced.
        if (notification.name == name && (!sender || notification.sender == sender))
            observer(notification);
    });
}

void NotificationCenter::post(const QString &name, const void *sender, const QVariantMap &userInfo) const
{
    m_observers.notify(Notification{name, sender, userInfo});
}
