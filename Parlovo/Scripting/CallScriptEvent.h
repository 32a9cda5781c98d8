#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// What a script's handler fritzBoxConnection(from, given) receives for one
// report of the call monitor.
struct CallScriptEvent
{
    // The report's keys a script sees in given.details (those the report has).
    static const QStringList DetailKeys;

    static CallScriptEvent fromConnection(const QVariantMap &connection);

    QString from;      // the other party's number
    int connected = 0; // 0 ringing or dialling, 1 connected, 2 ended
    bool incoming = true;
    QVariantMap details;
};

// Whether a script whose settings entry is `entry` runs for the report: it
// must be enabled, and its filters for the call's direction must let it through.
bool callScriptRunsFor(const QVariantMap &entry, const QVariantMap &connection);
