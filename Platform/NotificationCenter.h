#pragma once

#include "Platform/ObserverList.h"
#include "Platform/Subscription.h"

#include <QString>
#include <QVariantMap>

#include <functional>

// One notification: what happened, who posted it (an object's address, or none)
// and the facts that go with it.
struct Notification
{
    QString name;
    const void *sender = nullptr;
    QVariantMap userInfo;
};

// Notifications between the objects of one process. Observers are called
// synchronously on the posting thread, in the order they were added; see
// ObserverList for removal while a notification is being delivered.
class NotificationCenter
{
public:
    using Observer = std::function<void(const Notification &)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // The process's center.
    static NotificationCenter &defaultCenter();

    // Observes `name` posted by `sender`, or by any sender when `sender` is null.
    Subscription addObserver(const QString &name, const void *sender, Observer observer);
    void post(const QString &name, const void *sender = nullptr, const QVariantMap &userInfo = {}) const;

private:
    ObserverList<Notification> m_observers;
};

// Posted on the default center, without a sender, when the system has woken from sleep.
inline const QString QVXWorkspaceDidWakeNotification = QStringLiteral("QVXWorkspaceDidWakeNotification");
