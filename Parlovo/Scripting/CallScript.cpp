/*
 * Turns a script file into an engine that can be called, then passes call events to it. load reads
 * the text, builds the object and evaluates the source in it; the caller keeps the result and
 * hands events to callHandler, which looks up the handler, builds its arguments and logs what goes
 * wrong. Load failures come back as errors instead and leave no object behind. Both paths run
 * script code under the watchdog from the services, and ask the watch how the run ended before
 * they trust its result.
 */
#include "Parlovo/Scripting/CallScript.h"

#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitorKeys.h"
#include "Parlovo/Scripting/CallScriptEvent.h"
#include "Parlovo/Scripting/ScriptWatchdog.h"
#include "Platform/Log.h"

#include <QFile>
#include <QJSEngine>

#include <sys/stat.h>

namespace {

const QString ScriptErrorDomain = QStringLiteral("CallScriptErrorDomain");

// Calls a handler and hands back what it threw as well as what it answered;
// a thrown value that is no Error object could not be told from an answer.
const QString GuardedCallSource = QStringLiteral(
    "(function (handler, from, given) {"
    "  try { handler(from, given); return { failed: false }; }"
    "  catch (error) { return { failed: true, error: error }; }"
    "})");

QVXError loadError(const QString &text) { return QVXError(ScriptErrorDomain, 1, text); }

QString timeLimitText(const ScriptWatchdog &watchdog)
{
    return QStringLiteral("stopped after the time limit of %1 ms").arg(watchdog.limit().count());
}

} // namespace

const QString CallScript::HandlerName = QStringLiteral("fritzBoxConnection");

// Seconds and nanoseconds become one number, so 5 s and 7 ns give 5000000007 and two saves within
// one second can still differ. A path that stat cannot read has no stamp.
std::optional<CallScript::FileStamp> CallScript::stampOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileStamp{static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                     static_cast<qint64>(info.st_size)};
}

CallScript::CallScript(QString path, FileStamp stamp, const CallScriptServices &services)
    : m_path(std::move(path))
    , m_stamp(stamp)
    , m_watchdog(services.watchdog)
    , m_application(m_path, services.commands)
    , m_systemAudio(services.audio)
    , m_engine(std::make_unique<QJSEngine>())
{
    // The objects stay ours; the engine must never delete them.
    QJSEngine::setObjectOwnership(&m_application, QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(&m_systemAudio, QJSEngine::CppOwnership);
    QJSValue application = m_engine->newQObject(&m_application);
    application.setProperty(QStringLiteral("systemAudio"), m_engine->newQObject(&m_systemAudio));
    m_engine->globalObject().setProperty(QStringLiteral("application"), application);
    // Evaluated before the script's own source and held only here, not under a global name, so a
    // script cannot put another function in its place.
    m_guardedCall = m_engine->evaluate(GuardedCallSource);
}

// Defined here because the header only declares QJSEngine, and deleting it needs the full type.
CallScript::~CallScript() = default;

Result<std::unique_ptr<CallScript>> CallScript::load(const QString &path, const FileStamp &stamp,
                                                     const CallScriptServices &services)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return loadError(file.errorString());
    const QString source = QString::fromUtf8(file.readAll());
    // readAll hands back what it got even when reading fails midway, so without this check half a
    // script could be evaluated.
    if (file.error() != QFileDevice::NoError)
        return loadError(file.errorString());

    // The constructor is private, which make_unique could not reach.
    std::unique_ptr<CallScript> script(new CallScript(path, stamp, services));
    // Declared after the script, so on the error returns the watch ends before the engine it
    // refers to is deleted.
    ScriptWatchdog::Watch watch(services.watchdog, *script->m_engine);
    const QJSValue result = script->m_engine->evaluate(source, path);
    // Asked before the result is read: an interrupted engine also answers with an error, which
    // would otherwise be reported as the script's own.
    if (watch.finish())
        return loadError(timeLimitText(services.watchdog));
    if (result.isError())
        return loadError(QStringLiteral("%1 (line %2)")
                             .arg(result.toString(), result.property(QStringLiteral("lineNumber")).toString()));
    return script;
}

QJSValue CallScript::handler() const
{
    const QJSValue global = m_engine->globalObject();
    // The exact name wins; "fritzboxconnection" is tried when the first is absent or holds
    // something that cannot be called.
    for (const QString &name : {HandlerName, HandlerName.toLower()}) {
        const QJSValue candidate = global.property(name);
        if (candidate.isCallable())
            return candidate;
    }
    return QJSValue(QJSValue::UndefinedValue);
}

QJSValue CallScript::given(const CallScriptEvent &event) const
{
    QJSValue details = m_engine->newObject();
    for (auto it = event.details.cbegin(); it != event.details.cend(); ++it)
        details.setProperty(it.key(), m_engine->toScriptValue(it.value()));
    // Both objects are made afresh for the call, so what a handler changes in them does not reach
    // the next one.
    QJSValue given = m_engine->newObject();
    given.setProperty(QStringLiteral("connected"), event.connected);
    given.setProperty(QStringLiteral("incoming"), event.incoming);
    given.setProperty(QStringLiteral("details"), details);
    return given;
}

void CallScript::callHandler(const CallScriptEvent &event)
{
    // Finding the handler runs script code too (a getter may stand in its place).
    ScriptWatchdog::Watch watch(m_watchdog, *m_engine);
    const QJSValue function = handler();
    // A look-up cut off by the time limit can also end without a function, so the watch decides
    // which of the two messages is logged.
    if (!function.isCallable()) {
        if (watch.finish())
            logScriptError(timeLimitText(m_watchdog), QString());
        else
            Log::tagged(QVXFritzMonitorLogTag,
                        QStringLiteral("script does not respond to subroutine %1, script %2").arg(HandlerName, m_path));
        return;
    }
    const QJSValue outcome = m_guardedCall.call({function, event.from, given(event)});
    if (watch.finish()) {
        logScriptError(timeLimitText(m_watchdog), QString());
        return;
    }
    // What the handler throws comes back inside the wrapper's object, so an error here means that
    // the wrapper's call itself did not complete.
    if (outcome.isError()) {
        logScriptError(outcome.toString(), outcome.property(QStringLiteral("lineNumber")).toString());
        return;
    }
    if (outcome.property(QStringLiteral("failed")).toBool()) {
        const QJSValue error = outcome.property(QStringLiteral("error"));
        // A script may throw any value: `throw "busy"` has no line number, so the empty text is
        // passed and the log shows "busy (-)".
        logScriptError(error.toString(),
                       error.isError() ? error.property(QStringLiteral("lineNumber")).toString() : QString());
    }
}

void CallScript::logScriptError(const QString &message, const QString &line) const
{
    Log::tagged(QVXFritzMonitorLogTag, QStringLiteral("Script error %1 (%2) in %3, script %4")
                                           .arg(message, line.isEmpty() ? QStringLiteral("-") : line, HandlerName,
                                                m_path));
}
