/*
 * Carries a script's calls out of its engine: mute requests go straight to the sound output, dial
 * and log through one shared check to the sink.
 */
#include "Parlovo/Scripting/CallScriptApplication.h"

#include "Platform/SystemAudio.h"

#include <QJSEngine>

bool CallScriptSystemAudio::isMuted() { return m_audio.muted().value_or(false); }

// The flag follows JavaScript's truth rules, so the text "false" mutes.
bool CallScriptSystemAudio::setMuted(const QJSValue &flag) { return m_audio.setMuted(flag.toBool()); }

void CallScriptApplication::dial(const QJSValue &number) { give(CallScriptCommand::Kind::Dial, number, "dial"); }

void CallScriptApplication::log(const QJSValue &text) { give(CallScriptCommand::Kind::Log, text, "log"); }

void CallScriptApplication::give(CallScriptCommand::Kind kind, const QJSValue &text, const char *command)
{
    if (!text.isString()) {
        if (QJSEngine *engine = qjsEngine(this))
            engine->throwError(QJSValue::TypeError,
                               QStringLiteral("application.%1 takes a text").arg(QLatin1String(command)));
        // throwError only marks the exception in the engine and comes back here, so this return
        // keeps the refused value from the sink.
        return;
    }
    m_sink({kind, text.toString(), m_scriptPath});
}
