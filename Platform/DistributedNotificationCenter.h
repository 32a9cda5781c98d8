#pragma once

#include "Platform/Result.h"
#include "Platform/Subscription.h"

#include <QString>
#include <QVariantMap>

#include <functional>

struct DistributedNotification
{
    QString name;
    QString object; // empty: none
    QVariantMap userInfo;
};

// Notifications for the other programs of the user's session, as D-Bus signals on
// the session bus: interface "de.wexmure.parlovoSuite", path "/de/wexmure/parlovoSuite",
// member the notification's name, arguments the object (s) and the user info (a{sv};
// dates travel as ISO 8601 text). Signals from any program reach the observers,
// this program's own included. Without a session bus it logs once and goes on:
// nothing is sent or received.
class DistributedNotificationCenter
{
public:
    static DistributedNotificationCenter &defaultCenter();

    bool isAvailable() const;

    // Safe from any thread. Refuses a name that cannot be a D-Bus member name and
    // user info that D-Bus cannot carry; without a bus, does nothing.
    VoidResult post(const QString &name, const QString &object = {}, const QVariantMap &userInfo = {});

    using Observer = std::function<void(const DistributedNotification &)>;
    // Observes `name` from `object` (empty: any object). Observers run on the main
    // thread; signals sent after this returns are not missed.
    Subscription addObserver(const QString &name, const QString &object, Observer observer);

    DistributedNotificationCenter(const DistributedNotificationCenter &) = delete;
    DistributedNotificationCenter &operator=(const DistributedNotificationCenter &) = delete;

private:
    DistributedNotificationCenter();
    struct Private;
    Private *d;
};

inline const QString QVXDistributedNotificationInterface = QStringLiteral("de.wexmure.parlovoSuite");
inline const QString QVXDistributedNotificationPath = QStringLiteral("/de/wexmure/parlovoSuite");
