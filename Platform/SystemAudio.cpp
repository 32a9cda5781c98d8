/*
 * Reads and sets the mute state by running a command-line tool for each request. A request looks
 * up the tool, runs it with the arguments that tool expects and, for a query, parses the text it
 * prints. Failures at any of these steps go through one logging gate, which a good answer opens
 * again.
 */
#include "Platform/SystemAudio.h"

#include "Platform/Log.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace {

const QString Tag = QStringLiteral("SystemAudio");
const QString PactlSink = QStringLiteral("@DEFAULT_SINK@");
const QString WpctlSink = QStringLiteral("@DEFAULT_AUDIO_SINK@");

// Takes what follows the last slash: "/usr/bin/pactl" gives "pactl".
QString programName(const QString &path) { return path.section(QLatin1Char('/'), -1); }

} // namespace

SystemAudio::SystemAudio(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

std::optional<bool> SystemAudio::muted()
{
    // The tool is looked up on every call, so one installed later is found without a restart.
    const std::optional<Program> program = findProgram();
    if (!program)
        return std::nullopt;
    if (program->tool == Tool::Pactl) {
        const Answer answer = run(*program, {QStringLiteral("get-sink-mute"), PactlSink});
        if (!answer.ok)
            return std::nullopt;
        // "Mute: yes" or "Mute: no"
        const QByteArray text = answer.output.trimmed();
        // Only these two exact texts count; anything else is a failure, not "unmuted".
        if (text == "Mute: yes" || text == "Mute: no") {
            answered();
            return text.endsWith("yes");
        }
        failed(QStringLiteral("pactl get-sink-mute answered \"%1\"").arg(Log::excerpt(QString::fromUtf8(text))));
        return std::nullopt;
    }
    // "Volume: 0.40", with " [MUTED]" after it while muted.
    const Answer answer = run(*program, {QStringLiteral("get-volume"), WpctlSink});
    if (!answer.ok)
        return std::nullopt;
    const QByteArray text = answer.output.trimmed();
    if (!text.startsWith("Volume:")) {
        failed(QStringLiteral("wpctl get-volume answered \"%1\"").arg(Log::excerpt(QString::fromUtf8(text))));
        return std::nullopt;
    }
    // Reached only once the text is understood, so a clean exit with an odd answer does not reopen
    // the log.
    answered();
    return text.contains("[MUTED]");
}

bool SystemAudio::setMuted(bool muted)
{
    const std::optional<Program> program = findProgram();
    if (!program)
        return false;
    // The flag states the wanted state rather than a toggle, so repeating a call does no harm.
    const QString flag = muted ? QStringLiteral("1") : QStringLiteral("0");
    const Answer answer = program->tool == Tool::Pactl
                              ? run(*program, {QStringLiteral("set-sink-mute"), PactlSink, flag})
                              : run(*program, {QStringLiteral("set-mute"), WpctlSink, flag});
    if (answer.ok)
        answered();
    return answer.ok;
}

std::optional<SystemAudio::Program> SystemAudio::findProgram()
{
    // The order is the preference: wpctl is tried only when pactl is not found.
    for (const auto &[tool, name] : {std::pair{Tool::Pactl, "pactl"}, std::pair{Tool::Wpctl, "wpctl"}}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return Program{tool, path};
    }
    failed(QStringLiteral("no sound server to speak to: neither pactl nor wpctl is on PATH"));
    return std::nullopt;
}

SystemAudio::Answer SystemAudio::run(const Program &program, const QStringList &arguments)
{
    const QString command = programName(program.path) + QLatin1Char(' ') + arguments.first();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The answers are read as the C locale writes them.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer elapsed;
    elapsed.start();
    process.start(program.path, arguments);
    const int limit = static_cast<int>(m_timeout.count());
    if (!process.waitForStarted(limit)) {
        failed(QStringLiteral("%1 did not start: %2").arg(command, process.errorString()));
        return {};
    }
    // Starting and finishing share one limit: with 2000 ms and a start that took 300, 1700 remain.
    // The floor of 0 matters because QProcess takes -1 as waiting without end.
    if (!process.waitForFinished(std::max(0, limit - static_cast<int>(elapsed.elapsed())))) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished(-1);
        failed(QStringLiteral("%1: no answer from the sound server within %2 ms").arg(command).arg(limit));
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Folds line breaks into spaces, so the message stays on one log line.
        const QString said = QString::fromUtf8(process.readAllStandardError()).simplified();
        failed(QStringLiteral("%1 failed (exit %2): %3").arg(command).arg(process.exitCode()).arg(Log::excerpt(said)));
        return {};
    }
    return {true, process.readAllStandardOutput()};
}

void SystemAudio::failed(const QString &why)
{
    // The exchange returns the old flag, so when several threads fail at once just one of them
    // logs.
    if (!m_failureLogged.exchange(true))
        Log::error(Tag, why);
}
