#pragma once

#include "Parlovo/Scripting/CallScriptApplication.h"
#include "Platform/Result.h"

#include <QJSValue>
#include <QString>

#include <memory>
#include <optional>

class QJSEngine;
class ScriptWatchdog;
struct CallScriptEvent;

// What a call script is loaded with: the watchdog that bounds each load and
// call, the sound output and where its commands go.
struct CallScriptServices
{
    ScriptWatchdog &watchdog;
    SystemAudio &audio;
    CallScriptApplication::CommandSink commands;
};

// One call script: its file evaluated in an engine of its own, so it keeps its
// globals from one call event to the next and sees no other script's. Beyond
// the language itself a script reaches only `application`; the engine gives it
// no file, process or network access. Made, used and deleted on one thread.
class CallScript
{
public:
    static const QString HandlerName;

    // The file as it was when loaded: a script is loaded again when either differs.
    struct FileStamp
    {
        qint64 modified = 0; // nanoseconds since the epoch
        qint64 size = 0;
        bool operator==(const FileStamp &) const = default;
    };
    static std::optional<FileStamp> stampOf(const QString &path);

    // Reads and evaluates the file; the error's text says why that failed.
    static Result<std::unique_ptr<CallScript>> load(const QString &path, const FileStamp &stamp,
                                                    const CallScriptServices &services);
    ~CallScript();
    CallScript(const CallScript &) = delete;
    CallScript &operator=(const CallScript &) = delete;

    const QString &path() const { return m_path; }
    const FileStamp &stamp() const { return m_stamp; }

    // Calls fritzBoxConnection(from, given) (or its lower-case name); a missing
    // handler, an exception and a run past the time limit are logged.
    void callHandler(const CallScriptEvent &event);

private:
    CallScript(QString path, FileStamp stamp, const CallScriptServices &services);

    QJSValue handler() const;
    QJSValue given(const CallScriptEvent &event) const;
    void logScriptError(const QString &message, const QString &line) const;

    const QString m_path;
    const FileStamp m_stamp;
    ScriptWatchdog &m_watchdog;
    // Destroyed in reverse order: the engine's values before the engine, the
    // engine before the objects it shows the script.
    CallScriptApplication m_application;
    CallScriptSystemAudio m_systemAudio;
    std::unique_ptr<QJSEngine> m_engine;
    QJSValue m_guardedCall;
};
