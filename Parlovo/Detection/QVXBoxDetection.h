#pragma once

#include "Parlovo/Store/MainThreadWork.h"
#include "Platform/Result.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QVXBoxDetectionDelegate;

// Finds out whether the configured box is there: starts the call monitor for
// it, probes it for remote CAPI (which faxing needs) and records what it found
// in three results the preference panes show. Switching on dials the box's
// service codes that switch its call monitor and remote CAPI on, then detects
// again.
//
// Each run and each switching-on is a thread of its own; runs follow one
// another under the detection lock. Every wait of a run ends once stop() is
// called; stop() then joins every thread, so nothing runs on when the
// application ends. Results are safe to read from any thread; their change
// signals come on the thread that changed them (receivers on the main thread
// get them queued).
//
// Make it on the main thread; the delegate must outlive it.
class QVXBoxDetection : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds PingTimeout{2};
    static constexpr std::chrono::seconds MonitorWait{3};
    static constexpr int MostMonitorWaits = 40;
    static constexpr std::chrono::seconds ProbeRetryDelay{2};
    static constexpr int MostProbeRetries = 3;
    static constexpr std::chrono::milliseconds DetectionAfterSwitchingOn{1500};

    // The remote-CAPI probe for a host: the answering boxes' records, or
    // QVXFritzBoxCapiProbeErrorImpossible when another probe holds its port. It
    // ends early once `stop` is set.
    using Probe = std::function<Result<QVariantList>(const QString &host, const std::atomic<bool> &stop)>;

    struct Options
    {
        // None: the box model's remote-CAPI probe, the type of the answering box the
        // application's box model's when it is that box, else the application's type analysis.
        Probe probe;
    };

    explicit QVXBoxDetection(QVXBoxDetectionDelegate &delegate, QObject *parent = nullptr);
    QVXBoxDetection(QVXBoxDetectionDelegate &delegate, Options options, QObject *parent = nullptr);
    // Stops and joins.
    ~QVXBoxDetection() override;

    // --- Results. While a run goes on: YES, no type, no problem.
    // The last run found remote CAPI (or none has ended yet).
    bool capiSupportDetected() const;
    // The box type the probe named; empty after a run that found none; null while unknown.
    QString boxTypeString() const;
    // The firmware notification names the box's type too.
    void setBoxTypeString(const QString &type);
    // Why the box cannot be used for faxing, localized; null when nothing is wrong.
    QString boxProblemString() const;
    // The start values of a run: YES, no type, no problem.
    void resetResults();

    // --- Runs. Both do nothing once stop() was called.
    // One detection run on a new thread.
    void detectBox();
    // Switching the box's call monitor and remote CAPI on, then a run 1.5 s
    // later, on a new thread.
    void enableCapiSupport();

    // Ends every wait of the runs and the switching-on, refuses new ones and
    // joins their threads. The main-thread hand-overs give up at once. Main thread.
    void stop();
    bool isStopped() const { return m_stop; }
    // Set by stop(): for work of a run that waits on its own (the printer queue's commands).
    const std::atomic<bool> &stopFlag() const { return m_stop; }

    // No run or switching-on is going on.
    bool isIdle() const;

signals:
    void capiSupportDetectedChanged(bool detected);
    void boxTypeStringChanged(const QString &type);
    void boxProblemStringChanged(const QString &problem);

private:
    struct Results
    {
        bool capiSupportDetected = true;
        QString boxTypeString;
        QString boxProblemString;
    };
    struct Host;

    void startThread(const char *what, std::function<void()> body);
    void run();
    void runLocked();
    void switchOn();
    // Finding the box when no host is configured or the standard name does not
    // resolve: none when no box answers at the factory address.
    std::optional<Host> findHost(const QString &host);
    // True when the run goes on with what was found; otherwise the host it goes
    // by is stored, and the run that change starts decides.
    bool settledOnHost(const Host &found, const QString &host);
    void probeAndDecide(const Host &target, const QString &host, const QString &reachable, bool withMonitor,
                        const Results &before);
    void waitForMonitor(const QString &host);
    void askTemporaryBox(const QString &host, const QString &reachable);
    Result<QVariantList> probeWithRetries(const QString &host);
    QVariantList answersFromHost(const QVariantList &answers, const Host &host) const;

    Results results() const;
    void setResults(const Results &results);
    void setResults(bool capi, const QString &type, const QString &problem) { setResults(Results{capi, type, problem}); }
    // Runs `work` on the main thread and waits; false once stopped or quitting.
    bool onMainThread(const std::function<void()> &work) const { return m_mainThread.run(work); }
    bool sleep(std::chrono::milliseconds duration) const;

    QVXBoxDetectionDelegate &m_delegate;
    Probe m_probe;
    MainThreadWork m_mainThread;

    mutable QMutex m_resultsMutex;
    Results m_results;

    std::mutex m_detectLock;
    std::atomic<bool> m_stop{false};

    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    mutable std::mutex m_workersMutex;
    std::vector<Worker> m_workers;
    bool m_stopping = false; // under m_workersMutex
};
