#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Notifications on the desktop through its notification server
// (org.freedesktop.Notifications on the session bus). The server "runs" while
// that name has an owner, which is asked each time. Notify goes out without
// waiting; the server's id comes back later on this object's thread. Lives on
// the main thread.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    static inline const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");
    // The server shows markup in bodies and expects "&", "<" and ">" escaped.
    static inline const QString BodyMarkupCapability = QStringLiteral("body-markup");

    // Expiry values as notification servers read them.
    static constexpr int ServerDefaultTimeout = -1;
    static constexpr int NeverExpires = 0;

    struct Message
    {
        QString summary;
        QString body;
        QImage image;          // the image-data hint; none when null
        QString desktopEntry;  // the desktop-entry hint: the program the notification comes from
        int expireTimeout = ServerDefaultTimeout;
        uint replacesId = 0;   // a notification of the server this one takes the place of
    };

    // `bus` is the session bus unless a test gives another.
    explicit DesktopNotifications(QObject *parent = nullptr);
    DesktopNotifications(const QDBusConnection &bus, QObject *parent = nullptr);

    // The name has an owner now.
    bool isRunning() const;
    // What the server running now can do; asked once per server, none when none runs.
    QStringList capabilities();

    // Sends the message as `appName`; `sent` gets the server's id, or 0 when the
    // server refused it or did not answer.
    void notify(const QString &appName, const Message &message, std::function<void(uint id)> sent);
    // Asks the server to take the notification away.
    void close(uint id);

signals:
    // The server took the notification away (expired 1, dismissed 2, closed by a call 3, other 4).
    void closed(uint id, uint reason);

private slots:
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QString m_capabilitiesOwner;
    QStringList m_capabilities;
};
