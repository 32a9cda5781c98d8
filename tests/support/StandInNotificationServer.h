#pragma once

#include <QImage>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <memory>

class QThread;
class StandInNotificationServerObject;

// The desktop's notification server for a test: owns org.freedesktop.Notifications
// on the bus at `busAddress` (the test's session bus) and answers on a thread of
// its own, so code under test may block while it asks. Records every Notify and
// CloseNotification, tells the capabilities the test gives, and emits
// NotificationClosed when asked to close one and when the test closes one.
class StandInNotificationServer
{
public:
    struct Notification
    {
        uint id = 0; // what the server answered
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QVariantMap hints; // image-data as a QImage, the rest as sent
        int expireTimeout = 0;
        std::chrono::steady_clock::time_point received;
    };

    StandInNotificationServer(const QString &busAddress, QStringList capabilities);
    ~StandInNotificationServer();
    StandInNotificationServer(const StandInNotificationServer &) = delete;
    StandInNotificationServer &operator=(const StandInNotificationServer &) = delete;

    bool isRunning() const { return m_running; }

    QList<Notification> notifications() const;
    QList<uint> closeRequests() const;
    void clear();
    // The user dismissed it (reason 2) or it expired (1): NotificationClosed goes out.
    void closeNotification(uint id, uint reason = 2);

    // Called on the server's thread.
    uint take(Notification notification);
    void takeClose(uint id);
    QStringList capabilities() const;

private:
    mutable QMutex m_mutex;
    QStringList m_capabilities;
    QList<Notification> m_notifications;
    QList<uint> m_closeRequests;
    uint m_nextId = 0;
    QString m_connectionName;
    std::unique_ptr<QThread> m_thread;
    StandInNotificationServerObject *m_object = nullptr;
    bool m_running = false;
};
