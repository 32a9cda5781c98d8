#pragma once

#include "Platform/Result.h"

#include <QObject>
#include <QThread>

#include <functional>

// A thread with its own event loop for one simulated service, so a test may
// block in client code on its own thread while the service keeps answering.
class ServiceThread
{
public:
    explicit ServiceThread(const QString &name);
    ~ServiceThread();
    ServiceThread(const ServiceThread &) = delete;
    ServiceThread &operator=(const ServiceThread &) = delete;

    // Starts the thread and runs `setup` on it, waiting for its result. Objects
    // that `setup` parents to `context` live on the thread and die with stop().
    VoidResult start(const std::function<VoidResult(QObject *context)> &setup);
    // Runs `work` on the service thread and waits for it.
    void invoke(const std::function<void()> &work);
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
};
