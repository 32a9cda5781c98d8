#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

// The desktop's file previewer (org.gnome.NautilusPreviewer) on the test's
// session bus, on a connection of its own, recording what it is asked. It
// shows nothing.
class StandInPreviewer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.NautilusPreviewer")

public:
    struct Call
    {
        QString method; // "ShowFile" or "Close"
        QString uri;
        int parentWindow = 0;
        bool closeIfShown = false;
    };

    // Owns the name on the session bus at that address; isRunning() says whether it could.
    explicit StandInPreviewer(const QString &busAddress);
    ~StandInPreviewer() override;

    bool isRunning() const { return m_running; }
    QList<Call> calls;

public slots:
    void ShowFile(const QString &uri, int parentWindow, bool closeIfShown);
    void Close();

private:
    QDBusConnection m_connection;
    bool m_running = false;
};
