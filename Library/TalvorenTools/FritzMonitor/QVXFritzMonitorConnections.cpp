/*
 * Holds one record per connection ID and turns call events into reports. apply() finds or creates
 * the record, updates it and tells the caller whether a lookup is due; mergeLookupResult() later
 * adds the outcome to that same record, and repeatReport() copies its state at that moment. Ended
 * records leave through dropEnded(), and those without recent events through dropStale(). m_lock
 * guards both the table and the contents of the records, which lookup threads reach through shared
 * pointers, so reports are handed out as copies.
 */
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorConnections.h"

#include "Library/TalvorenTools/FritzMonitor/FritzMonitorLabels.h"
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXPhoneNumberLookupKeys.h"
#include "Platform/Log.h"

namespace {

using Kind = FritzMonitorEvent::Kind;

QVXFritzMonitorConnections::Record newRecord(const QStringList &hostAddresses)
{
    auto record = std::make_shared<QVXFritzMonitorConnectionRecord>();
    record->values.insert(QVXFritzMonitorHostAddressesKey, hostAddresses);
    return record;
}

// A record made by CONNECT has no type yet; the missing value reads as 0, so the bit arithmetic in
// apply() starts with no bits set.
int typeOf(const QVariantMap &values)
{
    return values.value(QVXFritzMonitorConnectionTypeKey).toInt();
}

// The second line shown once the lookup is in: who was found, else where the number is from.
void describeLookupResult(const QVariantMap &record, const QVariantMap &result, QVariantMap &update)
{
    const QString name = result.value(QVXPhoneNumberLookupNameKey).toString();
    // An address-book match takes precedence, with its number's label as the second text; another
    // named result shows the remote number there. Without a name only the second text is set, from
    // the area or else from a two-letter country code.
    if (result.value(QVXPhoneNumberLookupIsAddressBookLookupKey).toBool()) {
        update.insert(QVXFritzMonitorRemoteInfoKey, name);
        update.insert(QVXFritzMonitorAdditionalRemoteInfoKey,
                      result.value(QVXPhoneNumberLookupLocalizedPhoneNumberLabelKey).toString());
    } else if (!name.isEmpty()) {
        update.insert(QVXFritzMonitorRemoteInfoKey, name);
        update.insert(QVXFritzMonitorAdditionalRemoteInfoKey, record.value(QVXFritzMonitorRemoteNumberKey).toString());
    } else if (const QString area = result.value(QVXTelephoneNumberingAreaKey).toString(); !area.isEmpty()) {
        update.insert(QVXFritzMonitorAdditionalRemoteInfoKey, area);
    } else if (const QString country = result.value(QVXTelephoneNumberingTwoLetterCountryCodeKey).toString();
               country.size() == 2) {
        update.insert(QVXFritzMonitorAdditionalRemoteInfoKey, FritzMonitorLabels::countryDisplayName(country));
    }
    if (!name.isEmpty()) {
        // Names of callers stay out of the system log unless debugging.
        Log::debug(QVXFritzMonitorLogTag,
                   QStringLiteral("%1: %2").arg(record.value(QVXFritzMonitorHeaderLabelKey).toString(), name));
    }
}

} // namespace

std::optional<QVXFritzMonitorConnections::Change> QVXFritzMonitorConnections::apply(const FritzMonitorEvent &event,
                                                                                  const QStringList &hostAddresses,
                                                                                  const QDateTime &now,
                                                                                  const LookupNumber &lookupNumber)
{
    // Lookup threads may be merging into the same record, so the lock covers the edits to its
    // values as well as the table.
    QMutexLocker locker(&m_lock);
    Record record;
    switch (event.kind) {
    case Kind::Ring:
        // RING and CALL begin a new call, so a record left under the same ID is replaced by the
        // insert at the end. A lookup still running keeps the old record alive through its shared
        // pointer.
        record = newRecord(hostAddresses);
        record->values.insert(QVXFritzMonitorConnectionTypeKey, QVXFritzMonitorConnectionRingType);
        record->values.insert(QVXFritzMonitorRemoteNumberKey, event.remoteNumber);
        record->values.insert(QVXFritzMonitorLocalNumberKey, event.localNumber);
        record->values.insert(QVXFritzMonitorConnectionChannelKey, event.channel);
        break;
    case Kind::Call:
        record = newRecord(hostAddresses);
        record->values.insert(QVXFritzMonitorConnectionTypeKey, QVXFritzMonitorConnectionDialType);
        record->values.insert(QVXFritzMonitorConnectionDeviceKey, event.device);
        record->values.insert(QVXFritzMonitorLocalNumberKey, event.localNumber);
        record->values.insert(QVXFritzMonitorRemoteNumberKey, event.remoteNumber);
        record->values.insert(QVXFritzMonitorConnectionChannelKey, event.channel);
        break;
    case Kind::Connect: {
        const Record known = m_connections.value(event.connectionId);
        // An ID alone does not identify a call, so the number must match too. Otherwise, as when
        // the start of the call was not seen, a new record is made and the connection is still
        // reported.
        if (known && known->values.value(QVXFritzMonitorRemoteNumberKey).toString() == event.remoteNumber) {
            record = known;
        } else {
            Log::info(QVXFritzMonitorLogTag, QStringLiteral("CONNECT: connection doesn't match: %1")
                                                 .arg(known ? event.connectionId : QStringLiteral("(null)")));
            record = newRecord(hostAddresses);
        }
        // The phase and was-connected bits are cleared before adding, because adding to a bit
        // already set would carry into the next one.
        const int type = (typeOf(record->values) & ~(QVXFritzMonitorPhaseMask | QVXFritzMonitorWasConnectedBit))
                         + QVXFritzMonitorConnectionIncomingConnectedType;
        record->values.insert(QVXFritzMonitorConnectionTypeKey, type);
        record->values.insert(QVXFritzMonitorConnectionDeviceKey, event.device);
        record->values.insert(QVXFritzMonitorRemoteNumberKey, event.remoteNumber);
        break;
    }
    case Kind::Disconnect: {
        record = m_connections.value(event.connectionId);
        // Without a record there is nothing known about the call to report, and the table stays as
        // it is.
        if (!record)
            return std::nullopt;
        // Unlike CONNECT, this does not name the was-connected bit for clearing, so an ended call
        // can still show whether it had been connected.
        const int type = (typeOf(record->values) & ~QVXFritzMonitorPhaseMask) + QVXFritzMonitorPhaseEnded;
        record->values.insert(QVXFritzMonitorConnectionTypeKey, type);
        record->values.insert(QVXFritzMonitorConnectionDurationKey, event.duration);
        break;
    }
    }
    QVariantMap &values = record->values;
    values.insert(QVXFritzMonitorConnectionIDKey, event.connectionId);
    values.insert(QVXFritzMonitorEventDateKey, event.date);
    // dropStale() measures from this and not from event.date, so both times come from the caller's
    // clock.
    record->lastEvent = now;
    FritzMonitorLabels::fillCommonInformation(values);

    Change change;
    if (!values.value(QVXFritzMonitorDidLookupKey).toBool()) {
        const QString remote = values.value(QVXFritzMonitorRemoteNumberKey).toString();
        const QString number = remote.isEmpty() ? QString() : lookupNumber(remote);
        // There is nothing to look up. Marking the lookup as done keeps later events of the call
        // from trying again and makes mergeLookupResult() refuse a result.
        if (number.isEmpty()) {
            values.insert(QVXFritzMonitorDidLookupKey, true);
        } else if (!record->lookupStarted) {
            // One lookup per call: later events of the call wait for its result.
            record->lookupStarted = true;
            change.lookupNumber = number;
        }
    }
    m_connections.insert(event.connectionId, record);
    // This is a copy by value, so later events and merges do not alter a report already handed
    // out.
    change.report = values;
    change.record = record;
    change.ended = event.kind == Kind::Disconnect;
    return change;
}

std::optional<QVariantMap> QVXFritzMonitorConnections::mergeLookupResult(const Record &record,
                                                                         const std::optional<QVariantMap> &result)
{
    if (!record)
        return std::nullopt;
    QVariantMap snapshot;
    {
        QMutexLocker locker(&m_lock);
        if (record->values.value(QVXFritzMonitorDidLookupKey).toBool())
            return std::nullopt;
        snapshot = record->values;
    }
    // A lookup that found nothing still produces an update, so the call is marked as looked up.
    // The marks are inserted after the result's own values and therefore win over equal keys in
    // it.
    QVariantMap update = result.value_or(QVariantMap());
    update.insert(QVXFritzMonitorIsDuplicateMessageKey, true);
    if (result)
        describeLookupResult(snapshot, *result, update);
    update.insert(QVXFritzMonitorDidLookupKey, true);

    QMutexLocker locker(&m_lock);
    // The lock was released while the texts were built, so another result may have been merged
    // since the first check; the first one in stays.
    if (record->values.value(QVXFritzMonitorDidLookupKey).toBool())
        return std::nullopt;
    // Only keys present in the update are overwritten; other values that an event wrote between
    // the two locks remain.
    record->values.insert(update);
    return record->values;
}

QVariantMap QVXFritzMonitorConnections::repeatReport(const Record &record) const
{
    // The repeat mark goes on the copy, since an event handled after the merge has dropped it from
    // the record. Unlike in mergeLookupResult(), record must not be null.
    QMutexLocker locker(&m_lock);
    QVariantMap report = record->values;
    report.insert(QVXFritzMonitorIsDuplicateMessageKey, true);
    return report;
}

void QVXFritzMonitorConnections::dropEnded(const QString &connectionId)
{
    if (connectionId.isEmpty()) {
        Log::info(QVXFritzMonitorLogTag, QStringLiteral("dropEnded; connID was nil"));
        return;
    }
    QMutexLocker locker(&m_lock);
    const Record record = m_connections.value(connectionId);
    const int type = record ? typeOf(record->values) : 0;
    // A new call may have taken the ID since the drop was scheduled; its record has not ended and
    // stays. A missing record is logged as type 0.
    if (record && isEndedConnection(type)) {
        m_connections.remove(connectionId);
        return;
    }
    Log::info(QVXFritzMonitorLogTag,
              QStringLiteral("Unexpected connection state: %1 for connection %2").arg(type).arg(connectionId));
}

int QVXFritzMonitorConnections::dropStale(const QDateTime &now, std::chrono::seconds limit)
{
    QMutexLocker locker(&m_lock);
    int dropped = 0;
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        // The type is not looked at: with a limit of 24 hours, any record whose last event is
        // 86400 s old goes, while one of 86399 s stays. A DISCONNECT arriving after that finds no
        // record and is ignored.
        if ((*it)->lastEvent.secsTo(now) >= limit.count()) {
            Log::info(QVXFritzMonitorLogTag,
                      QStringLiteral("connection %1 never ended; dropped after %2 s").arg(it.key()).arg(limit.count()));
            it = m_connections.erase(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

std::optional<QVariantMap> QVXFritzMonitorConnections::record(const QString &connectionId) const
{
    QMutexLocker locker(&m_lock);
    const Record found = m_connections.value(connectionId);
    if (!found)
        return std::nullopt;
    return found->values;
}

int QVXFritzMonitorConnections::count() const
{
    QMutexLocker locker(&m_lock);
    return static_cast<int>(m_connections.size());
}
