/*
 * Judges one connection record against the call monitor's settings, which are read at each call,
 * so a changed setting counts from the next event.
 */
#include "Parlovo/CallEvents/QVXCallEventFilter.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Platform/UserDefaults.h"

namespace QVXCallEventFilter {

bool shouldShow(const QVariantMap &connection, const UserDefaults &settings)
{
    if (!settings.boolValue(QVXEnableCallMonitor))
        return false;
    // Whatever is not outgoing falls under the incoming rule below. Both lists are compared by
    // whole strings: an entry "12" does not hide a call from extension "123".
    if (isOutgoingConnection(connection.value(QVXFritzMonitorConnectionTypeKey).toInt())) {
        return settings.boolValue(QVXMonitorOutboundCallsKey)
            && !settings.stringArrayValue(QVXExtensionsNotMonitoredKey)
                    .contains(connection.value(QVXFritzMonitorConnectionDeviceKey).toString());
    }
    return settings.boolValue(QVXMonitorInboundCallsKey)
        && !settings.stringArrayValue(QVXMSNNotMonitoredKey).contains(connection.value(QVXFritzMonitorLocalNumberKey).toString());
}

} // namespace QVXCallEventFilter
