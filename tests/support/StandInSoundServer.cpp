/*
 * Puts a shell script named like the sound tool into a temporary folder and points PATH at it. The
 * script and this class talk through three files in that folder: the script appends to `calls`,
 * reads `behaviour`, and reads or rewrites `muted`. Since each run of the script reads them
 * afresh, a test can change the state between two runs.
 */
#include "tests/support/StandInSoundServer.h"

#include "tests/support/TemporaryEnvironment.h"

#include <QFile>

namespace {

// Only shell built-ins: the tests may leave nothing else on PATH.
const char ToolScript[] = R"(#!/bin/sh
here='@FOLDER@'
printf '%s\n' "LC_ALL=$LC_ALL $*" >> "$here/calls"
read -r behaviour < "$here/behaviour"
case "$behaviour" in
  refuses) echo '@REFUSAL@' >&2; exit 1 ;;
  hangs) exec /bin/sleep 30 ;;
esac
read -r muted < "$here/muted"
case "$1 $2" in
  '@GET@') if [ "$muted" = 1 ]; then echo '@MUTED@'; else echo '@UNMUTED@'; fi ;;
  '@SET@') printf '%s\n' "$3" > "$here/muted" ;;
  *) echo "unknown command $1" >&2; exit 1 ;;
esac
)";

struct ToolWords
{
    // `get` and `set` hold the tool's first two arguments joined by a space, because the script
    // matches "$1 $2"; the new mute value is then $3.
    const char *name, *get, *set, *muted, *unmuted, *refusal;
};
const ToolWords Pactl{"pactl", "get-sink-mute @DEFAULT_SINK@", "set-sink-mute @DEFAULT_SINK@", "Mute: yes", "Mute: no",
                      "Connection failure: Connection refused"};
const ToolWords Wpctl{"wpctl", "get-volume @DEFAULT_AUDIO_SINK@", "set-mute @DEFAULT_AUDIO_SINK@",
                      "Volume: 0.40 [MUTED]", "Volume: 0.40", "Could not connect to PipeWire"};

} // namespace

StandInSoundServer::StandInSoundServer(TemporaryEnvironment &environment, Program program)
{
    const bool pactl = program == Program::Pactl;
    const ToolWords &words = pactl ? Pactl : Wpctl;
    QByteArray script(ToolScript);
    // The first @ keeps the placeholders apart: replacing @MUTED@ does not touch @UNMUTED@, where
    // UN follows the @.
    script.replace("@FOLDER@", QFile::encodeName(m_folder.path()))
        .replace("@GET@", words.get)
        .replace("@SET@", words.set)
        .replace("@MUTED@", words.muted)
        .replace("@UNMUTED@", words.unmuted)
        .replace("@REFUSAL@", words.refusal);
    write(words.name, script);
    // A file written through QFile is not executable, and the PATH lookup needs the execute bit.
    QFile::setPermissions(file(words.name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    write("calls", {});
    // The script reads `muted` and `behaviour` when it runs, so both files must exist before the
    // first call.
    setMuted(false);
    setBehaviour(Behaviour::Answers);
    // wpctl is taken only where no pactl is found, so it stands alone on PATH.
    environment.set("PATH", pactl ? QFile::encodeName(m_folder.path()) + ':' + qgetenv("PATH")
                                  : QFile::encodeName(m_folder.path()));
}

bool StandInSoundServer::muted() const
{
    // Reads the file that the script's set command rewrites, so a change made by the code under
    // test shows here. An unreadable file counts as not muted.
    QFile state(file("muted"));
    return state.open(QIODevice::ReadOnly) && state.readAll().trimmed() == "1";
}

void StandInSoundServer::setMuted(bool muted) { write("muted", muted ? "1\n" : "0\n"); }

void StandInSoundServer::setBehaviour(Behaviour behaviour)
{
    // "answers" matches no case in the script, which then goes on to the get and set commands.
    write("behaviour", behaviour == Behaviour::Answers ? "answers\n"
                       : behaviour == Behaviour::Refuses ? "refuses\n"
                                                         : "hangs\n");
}

QStringList StandInSoundServer::calls() const
{
    // Refused and hanging calls are listed too, since the script logs a call before it looks at
    // the behaviour.
    QFile log(file("calls"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void StandInSoundServer::removeSoundPrograms(TemporaryEnvironment &environment)
{
    environment.set("PATH", QFile::encodeName(environment.path() + QStringLiteral("/no-programs")));
}

void StandInSoundServer::write(const char *name, const QByteArray &content) const
{
    QFile out(file(name));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(content);
}
