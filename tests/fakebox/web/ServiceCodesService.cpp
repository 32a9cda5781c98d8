/*
 * Turns certain numbers dialled through click-to-dial into switches for other services of the box.
 * start() looks those services up and registers a listener, dialled() compares each number it is
 * given with the four codes, and stop() takes the listener away before it drops the click-to-dial
 * pointer. A service that the lookup does not find is skipped.
 */
#include "tests/fakebox/web/ServiceCodesService.h"

#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/fakebox/capi/CapiPeerService.h"
#include "tests/fakebox/capi/CapiProbeResponder.h"
#include "tests/fakebox/core/FakeBox.h"
#include "tests/fakebox/web/ClickToDial.h"
#include "tests/fakebox/web/WebInterfaceService.h"

VoidResult ServiceCodesService::start(FakeBox &box)
{
    const WebInterfaceService *web = box.service<WebInterfaceService>();
    m_clickToDial = web ? web->clickToDial() : nullptr;
    m_callMonitor = box.service<CallMonitorService>();
    m_capi = box.service<CapiPeerService>();
    m_probe = box.service<CapiProbeResponder>();
    // Without a web interface there is nothing to listen to; start() still succeeds and no code
    // arrives.
    if (m_clickToDial)
        m_listener = m_clickToDial->addDialListener([this](const ClickToDialEvent &dial) { dialled(dial.number); });
    return {};
}

void ServiceCodesService::stop()
{
    if (m_clickToDial)
        m_clickToDial->removeDialListener(m_listener);
    m_clickToDial = nullptr;
}

QString ServiceCodesService::describe() const
{
    return QStringLiteral("service codes %1/%2 (call monitor off/on), %3/%4 (remote CAPI off/on)")
        .arg(MonitorOff, MonitorOn, CapiOff, CapiOn);
}

void ServiceCodesService::dialled(const QString &number)
{
    // A service switched off drops its clients too.
    if ((number == MonitorOff || number == MonitorOn) && m_callMonitor) {
        const bool on = number == MonitorOn;
        (void)m_callMonitor->setRefusing(!on);
        if (!on)
            m_callMonitor->closeConnections();
    } else if (number == CapiOff || number == CapiOn) {
        const bool on = number == CapiOn;
        // Port and probe are switched independently, so one works without the other: "#96*2*"
        // gives on = false, hence setRefusing(true), closed connections and setAnswering(false).
        if (m_capi) {
            (void)m_capi->setRefusing(!on);
            if (!on)
                m_capi->closeConnections();
        }
        if (m_probe)
            m_probe->setAnswering(on);
    }
}
