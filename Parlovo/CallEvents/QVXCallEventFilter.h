#pragma once

#include <QVariantMap>

class UserDefaults;

// Whether a call event is shown, by the user's settings: nothing while the
// call monitor is switched off (QVXEnableCallMonitor); incoming calls only
// with QVXMonitorInboundCalls and not to an own number in QVXMSNNotMonitored;
// outgoing ones only with QVXMonitorOutboundCalls and not from an extension in
// QVXExtensionsNotMonitored.
namespace QVXCallEventFilter {

bool shouldShow(const QVariantMap &connection, const UserDefaults &settings);

} // namespace QVXCallEventFilter
