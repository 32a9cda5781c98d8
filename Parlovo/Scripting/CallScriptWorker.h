#pragma once

#include "Parlovo/Scripting/CallScript.h"

#include <QObject>
#include <QVariantMap>

#include <atomic>
#include <map>
#include <memory>

// The call scripts' side of the runner's worker thread: runs the scripts for
// one report after another, and keeps each loaded script (its engine) from one
// report to the next. Lives, and is used, on the worker thread only.
class CallScriptWorker : public QObject
{
public:
    CallScriptWorker(CallScriptServices services, const std::atomic<bool> &stopping);
    ~CallScriptWorker() override;

    // Runs every installed script that the user enabled and whose filters let
    // the report through, in the order of the installed scripts.
    void run(const QVariantMap &connection);

private:
    // The script loaded from its file as it is now; nullptr when that failed.
    CallScript *loaded(const QString &path);

    const CallScriptServices m_services;
    const std::atomic<bool> &m_stopping;
    std::map<QString, std::unique_ptr<CallScript>> m_cache;
};
