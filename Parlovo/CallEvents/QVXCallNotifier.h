#pragma once

#include "Platform/DesktopNotifications/DesktopNotifications.h"

#include <QHash>
#include <QSet>
#include <QObject>
#include <QVariantMap>

#include <memory>

// Calls as desktop notifications: one per call (connection), which every
// later event of the call replaces. It stays while the call is live and
// expires as the server likes once the call has ended. The caller's picture
// from the lookup is the notification's image. Main thread.
class QVXCallNotifier : public QObject
{
    Q_OBJECT

public:
    // `desktopEntry` names the program in the notifications (the desktop entry's name).
    QVXCallNotifier(std::shared_ptr<DesktopNotifications> notifications, QString desktopEntry, QObject *parent = nullptr);

    // The notification server runs.
    bool isAvailable() const;

    // The call's notification: made, or the one shown replaced.
    void show(const QVariantMap &connection);
    // Takes the call's notification away.
    void close(const QString &connectionId);
    // Forgets the call without taking its notification away (it expires by itself).
    void forget(const QString &connectionId);
    bool isShowing(const QString &connectionId) const { return m_calls.contains(connectionId); }

    // The texts of a connection record's notification; the body escaped for
    // servers that read it as markup.
    static QString summary(const QVariantMap &connection);
    static QString body(const QVariantMap &connection, bool markup);

private:
    struct Call
    {
        uint id = 0;
        bool sending = false;
        // An event that came while the one before was on its way; sent once its id is known.
        std::optional<QVariantMap> next;
        bool closeWhenSent = false;
    };

    void send(const QString &connectionId, const QVariantMap &connection);
    void sent(const QString &connectionId, uint id);
    void closed(uint id);

    std::shared_ptr<DesktopNotifications> m_notifications;
    QString m_desktopEntry;
    QHash<QString, Call> m_calls;
    // Closed notifications the server told of while an answer naming its id was
    // still on its way: the close may overtake that answer.
    QSet<uint> m_closedWhileSending;
};
