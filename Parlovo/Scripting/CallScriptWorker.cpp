/*
 * Hands one call report to the user's scripts. run() walks the installed scripts, passes over
 * those with no settings entry or whose entry filters the report out, and gives the others the
 * same event. loaded() supplies each script from a cache keyed by path and loads it again once the
 * file's stamp differs.
 */
#include "Parlovo/Scripting/CallScriptWorker.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Parlovo/Scripting/CallScriptEvent.h"
#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"

#include <QSet>

#include <cerrno>

CallScriptWorker::CallScriptWorker(CallScriptServices services, const std::atomic<bool> &stopping)
    : m_services(std::move(services)), m_stopping(stopping)
{
}

CallScriptWorker::~CallScriptWorker() = default;

void CallScriptWorker::run(const QVariantMap &connection)
{
    const CallScriptEvent event = CallScriptEvent::fromConnection(connection);
    const QVariantMap settings = UserDefaults::standard()->dictionaryValue(QVXMonitorActionsKey);
    // Cached scripts that are no longer candidates leave the cache afterwards.
    QSet<QString> notCandidates;
    for (const auto &cached : m_cache)
        notCandidates.insert(cached.first);

    for (const QString &path : MonitorActionsFolders::installedScripts()) {
        // Asked before each script. Leaving here skips the clean-up below, which the next full run
        // makes up for, as it builds the set anew from the cache.
        if (m_stopping)
            return;
        const auto entry = settings.constFind(path);
        if (entry == settings.cend())
            continue;
        // Struck off before the filters are asked, so a script that merely sits out this report
        // keeps its engine.
        notCandidates.remove(path);
        if (!callScriptRunsFor(entry->toMap(), connection))
            continue;
        if (CallScript *script = loaded(path))
            script->callHandler(event);
    }
    for (const QString &path : std::as_const(notCandidates))
        m_cache.erase(path);
}

CallScript *CallScriptWorker::loaded(const QString &path)
{
    const auto cached = m_cache.find(path);
    const std::optional<CallScript::FileStamp> stamp = CallScript::stampOf(path);
    // A file that cannot be stamped never matches, so its cached script is not run.
    if (stamp && cached != m_cache.end() && cached->second->stamp() == *stamp)
        return cached->second.get();

    Result<std::unique_ptr<CallScript>> script =
        stamp ? CallScript::load(path, *stamp, m_services)
              : Result<std::unique_ptr<CallScript>>(QVXError(QVXPOSIXErrorDomain, ENOENT, QStringLiteral("no such file")));
    if (!script.ok()) {
        Log::tagged(QVXFritzMonitorLogTag,
                    QStringLiteral("error reading script %1:\n%2").arg(path, script.error().localizedDescription()));
        Log::info(QVXFritzMonitorLogTag, QStringLiteral("error reading script at %1").arg(path));
        return nullptr;
    }
    CallScript *fresh = script->get();
    // This destroys any older script under the path. The raw pointer stays valid, since only its
    // owner moves.
    m_cache[path] = std::move(script).value();
    return fresh;
}
