#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

class QVXFritzBox;

// What box detection asks of the application. Every call comes on the main
// thread (detection hands it over and waits), so the call monitor is made,
// installed, asked and stopped there only.
class QVXBoxDetectionDelegate
{
public:
    virtual ~QVXBoxDetectionDelegate() = default;

    // The application's box model; detection and switching on act on it.
    virtual std::shared_ptr<QVXFritzBox> fritzBox() const = 0;

    // Makes a new call monitor for `host`, installs it in place of the current
    // one (which is stopped and goes) and starts it. False when none could be made.
    virtual bool installMonitorForHost(const QString &host) = 0;
    // Stops and drops the current call monitor.
    virtual void dropMonitor() = 0;
    // The current monitor's connection state (QVXFritzMonitorStatus); none: -1.
    virtual int monitorStatus() const = 0;

    // The box offers remote CAPI: the fax printer queue for the probe's answer
    // (HOST_NAME, HOST_ADDRESS, BOX_TYPE) is made or brought up to date. Called
    // on the detection thread, under the detection lock. Why faxing cannot work
    // yet, for the user (it becomes the run's problem text); null when nothing is wrong.
    virtual QString enablePrinterQueueForBox(const QVariantMap &answer)
    {
        Q_UNUSED(answer)
        return {};
    }

    // Switching on found no box password: the alert sound.
    virtual void beep() {}
};
