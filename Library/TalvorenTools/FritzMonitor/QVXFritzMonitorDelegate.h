#pragma once

#include "Platform/QVXError.h"

#include <QStringList>
#include <QVariantMap>

class QVXFritzMonitor;

// What the owner of a call monitor hears from it, on the main thread. Every
// callback is optional.
class QVXFritzMonitorDelegate
{
public:
    virtual ~QVXFritzMonitorDelegate() = default;

    // A call changed, or its lookup came in (then "duplicateMessage" is YES).
    // `connection` is a copy of the record.
    virtual void connectionStateChanged(QVXFritzMonitor &monitor, const QVariantMap &connection)
    {
        Q_UNUSED(monitor)
        Q_UNUSED(connection)
    }

    // The connection failed again and again: show the error to the user. An
    // error of QVXFritzMonitorErrorDomain offers recovery options; hand the one
    // the user picks to monitor.attemptRecoveryFromError().
    virtual void presentError(QVXFritzMonitor &monitor, const QVXError &error)
    {
        Q_UNUSED(monitor)
        Q_UNUSED(error)
    }

    // "Restart Monitor": switch the box's call monitor off and on and detect
    // the box again. Answers whether the delegate does that.
    virtual bool enableCapiSupport(QVXFritzMonitor &monitor)
    {
        Q_UNUSED(monitor)
        return false;
    }
};

// Runs the user's call scripts for a report; each report is handed over as a
// copy, on the main thread, after the delegate and the notifications. The
// runner does its work on a thread of its own.
class QVXFritzMonitorCallScripts
{
public:
    virtual ~QVXFritzMonitorCallScripts() = default;
    virtual void runScriptsForConnection(const QVariantMap &connection) = 0;
    // The full paths of the installed scripts, in the order they run.
    virtual QStringList monitorActionsInstalled() const { return {}; }
};
