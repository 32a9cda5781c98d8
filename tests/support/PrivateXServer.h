#pragma once

#include <QProcess>
#include <QString>

// An X server of the test's own (Xvfb, no TCP), for code that needs a real X11
// session. Start it before the application object, then point DISPLAY at it.
// Ends with the object (or with the test process).
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    // ":<number>", the display Xvfb picked; empty when it did not start.
    const QString &display() const { return m_display; }
    // Why it did not start.
    const QString &failure() const { return m_failure; }

private:
    QProcess m_server;
    QString m_display;
    QString m_failure;
};
