#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A dbus-daemon of the test's own on a socket in a temporary folder: any peer may
// own any name and send anything, and no service is started on demand, so only
// what the test itself runs is on it. Ends with the object (or with the test process).
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

// Makes a child process, before it is started, end when the test process ends, however it ends.
void endWithTestProcess(QProcess &process);
// Ends a child process now: politely first, then by force.
void endProcess(QProcess &process);
