/*
 * Translates a call monitor report for the scripts and decides which of them hear it. Both
 * functions read the same connection map and take the call's direction from its type number; the
 * filter also reads the script's settings entry. Neither changes its input or keeps any state.
 */
#include "Parlovo/Scripting/CallScriptEvent.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Platform/UserDefaults.h"

#include <algorithm>

namespace {

// Items are compared as text, so a number 55 in the list matches "55" but not "055". A missing
// list is empty and filters nothing.
bool listHolds(const QVariant &list, const QString &value)
{
    const QVariantList items = list.toList();
    return std::any_of(items.cbegin(), items.cend(), [&](const QVariant &item) { return item.toString() == value; });
}

} // namespace

const QStringList CallScriptEvent::DetailKeys = {
    QVXFritzMonitorConnectionIDKey,      QVXFritzMonitorConnectionTypeKey,   QVXFritzMonitorRemoteNumberKey,
    QVXFritzMonitorConnectionChannelKey, QVXFritzMonitorConnectionDeviceKey, QVXFritzMonitorEventDateKey,
    QVXFritzMonitorConnectionDurationKey, QVXFritzMonitorLocalNumberKey,     QVXFritzMonitorRemoteInfoKey,
    QVXFritzMonitorAdditionalRemoteInfoKey, QVXFritzMonitorDidLookupKey,
};

CallScriptEvent CallScriptEvent::fromConnection(const QVariantMap &connection)
{
    CallScriptEvent event;
    const int type = connection.value(QVXFritzMonitorConnectionTypeKey).toInt();
    event.from = connection.value(QVXFritzMonitorRemoteNumberKey).toString();
    // Dividing the masked phase by 2 gives the script's number: a masked value of 4 becomes 2,
    // ended.
    event.connected = (type & QVXFritzMonitorPhaseMask) / 2;
    event.incoming = !isOutgoingConnection(type);
    for (const QString &key : DetailKeys) {
        const auto found = connection.constFind(key);
        // A key the report lacks is left out, so the script reads undefined rather than an empty
        // value.
        if (found != connection.cend())
            event.details.insert(key, *found);
    }
    return event;
}

bool callScriptRunsFor(const QVariantMap &entry, const QVariantMap &connection)
{
    if (!UserDefaults::boolFromValue(entry.value(QVXMonitorActionEnabledKey)))
        return false;
    // Direction selects the filters: an outgoing call is checked by its device, an incoming one by
    // the local number, and the other direction's settings have no effect.
    if (isOutgoingConnection(connection.value(QVXFritzMonitorConnectionTypeKey).toInt()))
        return !UserDefaults::boolFromValue(entry.value(QVXMonitorActionIgnoreOutboundKey))
               && !listHolds(entry.value(QVXMonitorActionExtensionsIgnored),
                             connection.value(QVXFritzMonitorConnectionDeviceKey).toString());
    return !UserDefaults::boolFromValue(entry.value(QVXMonitorActionIgnoreInboundKey))
           && !listHolds(entry.value(QVXMonitorActionMSNIgnored),
                         connection.value(QVXFritzMonitorLocalNumberKey).toString());
}
