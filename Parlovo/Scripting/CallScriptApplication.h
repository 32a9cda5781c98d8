#pragma once

#include "Parlovo/Scripting/CallScriptCommands.h"

#include <QJSValue>
#include <QObject>

#include <functional>
#include <utility>

class SystemAudio;

// `application.systemAudio` of a call script: the default sound output.
class CallScriptSystemAudio : public QObject
{
    Q_OBJECT

public:
    explicit CallScriptSystemAudio(SystemAudio &audio) : m_audio(audio) {}

    // False also when no sound server answers.
    Q_INVOKABLE bool isMuted();
    // Answers whether the sound server took the change.
    Q_INVOKABLE bool setMuted(const QJSValue &flag);

private:
    SystemAudio &m_audio;
};

// The global `application` of one call script. Its commands are handed on as
// they are given and never waited for.
class CallScriptApplication : public QObject
{
    Q_OBJECT

public:
    using CommandSink = std::function<void(const CallScriptCommand &command)>;

    CallScriptApplication(QString scriptPath, CommandSink sink) : m_scriptPath(std::move(scriptPath)), m_sink(std::move(sink)) {}

    // A number that is not a text is refused with a TypeError.
    Q_INVOKABLE void dial(const QJSValue &number);
    Q_INVOKABLE void log(const QJSValue &text);

private:
    void give(CallScriptCommand::Kind kind, const QJSValue &text, const char *command);

    const QString m_scriptPath;
    const CommandSink m_sink;
};
