#pragma once

#include "Library/TalvorenTools/FritzMonitor/FritzMonitorEvent.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One call as the monitor keeps it. The values are the record that is
// reported; the rest is the monitor's own bookkeeping.
struct QVXFritzMonitorConnectionRecord
{
    QVariantMap values;
    bool lookupStarted = false;
    QDateTime lastEvent;
};

// The monitor's table of calls by the box's connection identifier, under one
// lock shared by the monitor's thread and the lookup threads. Records are
// shared: a lookup merges into the record it was started for, also when a new
// call has since taken its identifier.
class QVXFritzMonitorConnections
{
public:
    using Record = std::shared_ptr<QVXFritzMonitorConnectionRecord>;
    // Turns a remote number into the number to look up; empty: nothing to look up.
    using LookupNumber = std::function<QString(const QString &remoteNumber)>;

    struct Change
    {
        QVariantMap report;   // a copy of the record as it now stands
        Record record;
        QString lookupNumber; // not empty: start a lookup for the record with it
        bool ended = false;   // the call ended: drop the record later
    };

    // Applies one event; nothing for a DISCONNECT of an unknown call.
    std::optional<Change> apply(const FritzMonitorEvent &event, const QStringList &hostAddresses,
                                const QDateTime &now, const LookupNumber &lookupNumber);

    // Merges a lookup result into the record (from any thread). Nothing when a
    // result was merged before; otherwise a copy of the record for the repeat report.
    std::optional<QVariantMap> mergeLookupResult(const Record &record, const std::optional<QVariantMap> &result);
    // The record as it stands now, marked as the repeat that follows a lookup.
    QVariantMap repeatReport(const Record &record) const;

    // Removes the call when it has ended; a call that took the identifier
    // meanwhile stays. Logs what it finds.
    void dropEnded(const QString &connectionId);
    // Removes calls whose last event is older than `limit` (their end never came).
    int dropStale(const QDateTime &now, std::chrono::seconds limit);

    std::optional<QVariantMap> record(const QString &connectionId) const;
    int count() const;

private:
    mutable QMutex m_lock;
    QHash<QString, Record> m_connections;
};
