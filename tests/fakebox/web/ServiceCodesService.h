#pragma once

#include "tests/fakebox/core/FakeBoxService.h"

class CallMonitorService;
class CapiPeerService;
class CapiProbeResponder;
class ClickToDial;

// The box's own service codes, dialled through click-to-dial as a box takes
// them from its telephones: "#96*4*" and "#96*5*" switch the call-monitor port
// off and on, "#96*2*" and "#96*3*" remote CAPI (the CAPI port and the answers
// to the probe). Registered after the services it switches.
class ServiceCodesService final : public FakeBoxService
{
public:
    static inline const QString MonitorOff = QStringLiteral("#96*4*");
    static inline const QString MonitorOn = QStringLiteral("#96*5*");
    static inline const QString CapiOff = QStringLiteral("#96*2*");
    static inline const QString CapiOn = QStringLiteral("#96*3*");

    QString name() const override { return QStringLiteral("service codes"); }
    VoidResult start(FakeBox &box) override;
    void stop() override;
    QString describe() const override;

private:
    void dialled(const QString &number);

    ClickToDial *m_clickToDial = nullptr;
    int m_listener = 0;
    CallMonitorService *m_callMonitor = nullptr;
    CapiPeerService *m_capi = nullptr;
    CapiProbeResponder *m_probe = nullptr;
};
