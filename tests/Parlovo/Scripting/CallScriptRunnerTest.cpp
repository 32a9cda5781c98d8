// The runner: which scripts run, their cache, their failures, the order of
// reports, the time limit and commands that never make the worker wait.
#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Platform/Log.h"
#include "tests/Parlovo/Scripting/CallScriptFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// A script that logs its name and how often it ran since it was loaded.
QString countingScript(const QString &name)
{
    // The counter is a global of the script, so it lives as long as the loaded script does. "v1 2"
    // after "v1 1" means the cached script ran again, and a count back at 1 means it was loaded
    // anew. Many tests below read the state of the cache from this number.
    return QStringLiteral("var runs = 0;\n"
                          "function fritzBoxConnection(from, given) {\n"
                          "    runs++;\n"
                          "    application.log('%1 ' + runs);\n"
                          "}\n")
        .arg(name);
}

void setModified(const QString &path, const QDateTime &when)
{
    // ReadWrite opens the file without emptying it, so the content and size stay as they are and
    // only the time changes. The file must be open for setFileTime to work.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

QDateTime modifiedOf(const QString &path) { return QFileInfo(path).lastModified(); }

int linesContaining(const Log::Capture &log, const QString &fragment)
{
    const QStringList lines = log.lines();
    return static_cast<int>(std::count_if(lines.cbegin(), lines.cend(),
                                          [&](const QString &line) { return line.contains(fragment); }));
}

// A ring with callReport's default ID and number, for tests that just need some event. It counts
// as an incoming call, which matters for scripts that ignore those.
const QVariantMap Ring = callReport(QVXFritzMonitorConnectionRingType);

} // namespace

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class CallScriptRunnerTest : public CallScriptFixture
{
};

// The scripts are configured as b, system, local, a but run as a, b, local, system: the user's
// folder comes first, sorted by name, then the local folder, then the installed one. The other
// four drop out for one reason each: absent from the setting, not a .js file, set to ignore
// inbound calls, or listed without a file.
TEST_F(CallScriptRunnerTest, OnlyInstalledScriptsNamedInTheSettingRunInFolderOrder)
{
    configure(install(QStringLiteral("b.js"), countingScript(QStringLiteral("b"))));
    configure(install(QStringLiteral("system.js"), countingScript(QStringLiteral("system")), Folder::Installed));
    configure(install(QStringLiteral("local.js"), countingScript(QStringLiteral("local")), Folder::Local));
    configure(install(QStringLiteral("a.js"), countingScript(QStringLiteral("a"))));
    install(QStringLiteral("unlisted.js"), countingScript(QStringLiteral("unlisted")));
    configure(install(QStringLiteral("x.sh"), countingScript(QStringLiteral("shell"))));
    // Enabled, yet kept out by ignoreInbound because the report is an incoming ring. The flag
    // narrows isEnabled and does not replace it.
    configure(install(QStringLiteral("inbound.js"), countingScript(QStringLiteral("inbound"))),
              {{QStringLiteral("isEnabled"), true}, {QStringLiteral("ignoreInbound"), true}});
    configure(MonitorActionsFolders::userFolder() + QStringLiteral("/gone.js"));

    run(Ring);
    EXPECT_EQ(commands->given, (QStringList{QStringLiteral("a 1"), QStringLiteral("b 1"), QStringLiteral("local 1"),
                                            QStringLiteral("system 1")}));
    EXPECT_TRUE(commands->allOnMainThread);
    // This list comes from the folders and not from the setting, so a script that did not run can
    // still be in it.
    EXPECT_EQ(runner->monitorActionsInstalled(), MonitorActionsFolders::installedScripts());
}

TEST_F(CallScriptRunnerTest, HandlerGetsTheNumberThePhaseAndPlainDetails)
{
    // The typeof fields show that the type and the lookup flag arrive as a number and a boolean,
    // not as text. A missing duration is undefined, which join turns into an empty string; that is
    // why the expected line for the ring ends in a blank.
    configure(install(QStringLiteral("show.js"), QStringLiteral(
        "function fritzBoxConnection(from, given) {\n"
        "    var d = given.details;\n"
        "    application.log([from, given.connected, given.incoming, Object.keys(d).sort().join(','),\n"
        "                     typeof d.connectionType, typeof d.didLookup, d.duration].join(' '));\n"
        "}\n")));
    // Found under its lower-case name too.
    configure(install(QStringLiteral("lower.js"), QStringLiteral(
        "function fritzboxconnection(from, given) { application.log('lower ' + given.connected); }\n")));
    QVariantMap ended = callReport(QVXFritzMonitorConnectionOutgoingDisconnectedType, QStringLiteral("3"),
                                   QStringLiteral("0897654321"));
    // The duration is put in by hand because callReport leaves it out. The ring therefore shows
    // ten keys, and this report has the duration on top.
    ended.insert(QVXFritzMonitorConnectionDurationKey, QStringLiteral("139"));

    run({callReport(QVXFritzMonitorConnectionRingType), ended});
    // Two reports for two scripts make four lines. Since lower.js sorts before show.js, its lines
    // are at 0 and 2 and those of show.js at 1 and 3.
    ASSERT_EQ(commands->given.size(), 4);
    EXPECT_EQ(commands->given.at(0), QStringLiteral("lower 0"));
    EXPECT_EQ(commands->given.at(1),
              QStringLiteral("0301234567 0 true additionalRemoteInfo,connectionChannel,connectionDevice,connectionID,"
                             "connectionType,didLookup,eventDate,localNumber,remoteInfo,remoteNumber number boolean "));
    EXPECT_EQ(commands->given.at(2), QStringLiteral("lower 2"));
    // The end of an outgoing call is phase 2 with incoming false, and the number is the one passed
    // to callReport, not the default.
    EXPECT_TRUE(commands->given.at(3).startsWith(QStringLiteral("0897654321 2 false additionalRemoteInfo,")));
    EXPECT_TRUE(commands->given.at(3).endsWith(QStringLiteral("number boolean 139")));
}

TEST_F(CallScriptRunnerTest, EachScriptKeepsItsOwnGlobals)
{
    // a.js runs first, so its global runs already exists when b.js looks for it. With shared
    // globals b.js would log "number" in place of "undefined".
    configure(install(QStringLiteral("a.js"), countingScript(QStringLiteral("a"))));
    configure(install(QStringLiteral("b.js"), QStringLiteral(
        "var mine = 0;\n"
        "function fritzBoxConnection() { mine++; application.log('b ' + mine + ' sees runs: ' + typeof runs); }\n")));
    // Every script handles the first report before any sees the second, so the lines alternate
    // between a and b.
    run({Ring, Ring});
    EXPECT_EQ(commands->given, (QStringList{QStringLiteral("a 1"), QStringLiteral("b 1 sees runs: undefined"),
                                            QStringLiteral("a 2"), QStringLiteral("b 2 sees runs: undefined")}));
}

TEST_F(CallScriptRunnerTest, ReloadsWhenTheModificationTimeOrTheSizeDiffers)
{
    const QString path = install(QStringLiteral("edited.js"), countingScript(QStringLiteral("v1")));
    configure(path);
    // The time the script is first loaded with; the changes below are set relative to it.
    const QDateTime loaded = modifiedOf(path);
    run({Ring, Ring});
    EXPECT_EQ(commands->given, (QStringList{QStringLiteral("v1 1"), QStringLiteral("v1 2")}));

    struct Change
    {
        const char *what;
        QString source;
        QDateTime modified;
    };
    // Each step differs from the one before it: v2 has the size of v1 but a later time, old3 is
    // two characters longer and older, and old4 has the size of old3 with a still older time. A
    // cache that only asked whether the file is newer would miss the last one.
    const Change changes[] = {
        {"a newer edit of the same size", countingScript(QStringLiteral("v2")), loaded.addSecs(10)},
        {"an older copy of another size", countingScript(QStringLiteral("old3")), loaded.addSecs(-3600)},
        {"an older time, the same size", countingScript(QStringLiteral("old4")), loaded.addSecs(-7200)},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        commands->given.clear();
        install(QStringLiteral("edited.js"), change.source);
        // Writing the file renews its modification time, so the wanted time can only be set after
        // the install.
        setModified(path, change.modified);
        run({Ring, Ring});
        // Takes the text between the first two single quotes of the source, such as "v2 ", and
        // trims it to "v2".
        const QString name = change.source.section(QLatin1Char('\''), 1, 1).trimmed();
        // The 1 proves that the changed file was loaded anew, and the 2 that it then stayed cached
        // for the next event.
        EXPECT_EQ(commands->given, (QStringList{name + QStringLiteral(" 1"), name + QStringLiteral(" 2")}));
    }
}

TEST_F(CallScriptRunnerTest, DeletedScriptLeavesTheCacheAtTheNextEvent)
{
    const QString path = install(QStringLiteral("counting.js"), countingScript(QStringLiteral("c")));
    configure(path);
    // Kept so that the file can come back with the same path, size and time, which leaves the
    // cache nothing to tell the two apart by.
    const QDateTime modified = modifiedOf(path);
    run({Ring, Ring});
    ASSERT_TRUE(QFile::remove(path));
    Log::Capture log;
    // This event finds the file gone, and it is here that the cached entry has to be dropped.
    run(Ring);
    EXPECT_TRUE(log.lines().isEmpty()) << "a script that is not installed is no error";

    // Put back as it was: had its entry stayed, it would go on counting.
    install(QStringLiteral("counting.js"), countingScript(QStringLiteral("c")));
    setModified(path, modified);
    run(Ring);
    // The last "c 1" comes from a fresh load; an entry kept over the deletion would have logged "c
    // 3".
    EXPECT_EQ(commands->given, (QStringList{QStringLiteral("c 1"), QStringLiteral("c 2"), QStringLiteral("c 1")}));
}

TEST_F(CallScriptRunnerTest, SyntaxErrorIsLoggedAtEachEventUntilFixed)
{
    // The parameter list is never closed, so loading fails before there is any handler to call.
    const QString broken = install(QStringLiteral("broken.js"), QStringLiteral("function fritzBoxConnection( {\n"));
    configure(broken);
    configure(install(QStringLiteral("fine.js"), countingScript(QStringLiteral("fine"))));
    Log::Capture log;
    // A failed load is not remembered as done: each event tries again and logs again. Each try
    // writes two messages, one with the engine's SyntaxError and one under the monitor's tag, so
    // two events give two of each. The wordings differ by "at", so neither count includes the
    // other.
    run({Ring, Ring});
    EXPECT_EQ(linesContaining(log, QStringLiteral("error reading script %1:\nSyntaxError").arg(broken)), 2);
    EXPECT_EQ(linesContaining(log, QStringLiteral("<FritzMonitor Info> error reading script at %1").arg(broken)), 2);
    EXPECT_EQ(commands->given, (QStringList{QStringLiteral("fine 1"), QStringLiteral("fine 2")}));

    install(QStringLiteral("broken.js"), countingScript(QStringLiteral("fixed")));
    // Five seconds ahead, the time differs from that of the broken file even where a file system
    // keeps whole seconds only.
    setModified(broken, QDateTime::currentDateTime().addSecs(5));
    log.clear();
    commands->given.clear();
    run(Ring);
    EXPECT_TRUE(log.lines().isEmpty());
    // fine.js goes on to 3 because only the list of commands was cleared; repairing one script
    // leaves the others cached.
    EXPECT_EQ(commands->given, (QStringList{QStringLiteral("fixed 1"), QStringLiteral("fine 3")}));
}

TEST_F(CallScriptRunnerTest, FailingHandlersAreLoggedAndTheOthersRun)
{
    // Each row is a way to fail and the text it must leave in the log. The brackets hold the line
    // of the error: the Error in b-throws.js is thrown on its third line and gives (3), while a
    // thrown plain text carries no line and gives (-).
    const struct
    {
        const char *name;
        const char *source;
        QString logged;
    } cases[] = {
        {"a-nohandler.js", "var nothing = 1;\n", QStringLiteral("script does not respond to subroutine fritzBoxConnection")},
        {"b-throws.js", "function fritzBoxConnection() {\n\n    throw new Error('boom');\n}\n",
         QStringLiteral("Script error Error: boom (3) in fritzBoxConnection")},
        {"c-throwstext.js", "function fritzBoxConnection() { throw 'plain'; }\n",
         QStringLiteral("Script error plain (-) in fritzBoxConnection")},
        {"d-dialsanumber.js", "function fritzBoxConnection() { application.dial(3012345); }\n",
         QStringLiteral("Script error TypeError: application.dial takes a text")},
        {"e-throwsatload.js", "throw new Error('not now');\n", QStringLiteral("error reading script")},
    };
    for (const auto &c : cases)
        configure(install(QString::fromLatin1(c.name), QString::fromLatin1(c.source)));
    // Sorted by name this one comes after all the failing scripts, so its line shows that none of
    // them ended the round.
    configure(install(QStringLiteral("z-fine.js"), countingScript(QStringLiteral("fine"))));
    Log::Capture log;
    run(Ring);
    const QStringList lines = log.lines();
    for (const auto &c : cases) {
        // The message and the path must be in the same log line, otherwise an error could not be
        // matched to its script.
        const QString path = MonitorActionsFolders::userFolder() + QLatin1Char('/') + QString::fromLatin1(c.name);
        EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) {
            return line.contains(c.logged) && line.contains(path);
        })) << c.name << "\n" << qPrintable(lines.join(QLatin1Char('\n')));
    }
    EXPECT_EQ(commands->given, QStringList{QStringLiteral("fine 1")}) << "nothing dialled";
}

TEST_F(CallScriptRunnerTest, ScriptsReachNothingButTheApplication)
{
    // The second argument of filter makes the global object the callback's this, so each name is
    // looked up as a global, and typeof raises no error for a missing one. An empty array joins to
    // nothing, leaving "found: "; a name that did exist would follow it.
    configure(install(QStringLiteral("sandbox.js"), QStringLiteral(
        "function fritzBoxConnection() {\n"
        "    var names = ['XMLHttpRequest', 'fetch', 'require', 'importScripts', 'Qt', 'console', 'print', 'gc'];\n"
        "    application.log('found: ' + names.filter(function (n) { return typeof this[n] !== 'undefined'; }, this));\n"
        "}\n")));
    run(Ring);
    EXPECT_EQ(commands->given, QStringList{QStringLiteral("found: ")});
}

TEST_F(CallScriptRunnerTest, ReportsRunInTheOrderTheyWereHandedOver)
{
    // The ring keeps its handler busy for 200 ms while the later reports do nothing of the kind.
    // If reports ran side by side, 10 and 12 would be logged before 0.
    configure(install(QStringLiteral("slow.js"), QStringLiteral(
        "function fritzBoxConnection(from, given) {\n"
        "    if (given.connected === 0) { var end = Date.now() + 200; while (Date.now() < end) {} }\n"
        "    application.log(String(given.details.connectionType));\n"
        "}\n")));
    startRunner();
    // All three within a millisecond, while the first is still running.
    runner->runScriptsForConnection(callReport(QVXFritzMonitorConnectionRingType));
    runner->runScriptsForConnection(callReport(QVXFritzMonitorConnectionIncomingConnectedType));
    runner->runScriptsForConnection(callReport(QVXFritzMonitorConnectionIncomingDisconnectedType));
    // The list may only be read after this, since handing over a report does not wait for its
    // scripts.
    settle();
    EXPECT_EQ(commands->given, (QStringList{QStringLiteral("0"), QStringLiteral("10"), QStringLiteral("12")}));
}

TEST_F(CallScriptRunnerTest, RunawayScriptIsStoppedAtTheTimeLimit)
{
    // The counter goes up before the loop begins and survives the interruption, so the second
    // event finds calls at 2, skips the loop and logs "loops 2".
    configure(install(QStringLiteral("a-loops.js"), QStringLiteral(
        "var calls = 0;\n"
        "function fritzBoxConnection() { calls++; if (calls === 1) while (true) {} application.log('loops ' + calls); }\n")));
    // Loops while being loaded, before any handler exists. It never finishes loading, so each of
    // the two events tries it again and runs into the limit again.
    configure(install(QStringLiteral("b-loadsforever.js"), QStringLiteral("for (;;) {}\n")));
    configure(install(QStringLiteral("c-fine.js"), countingScript(QStringLiteral("fine"))));
    // A short limit keeps the test quick. It applies to each script by itself: a-loops.js reaches
    // it once and b-loadsforever.js twice, which makes about 900 ms in all.
    startRunner({300ms});
    Log::Capture log;
    run({Ring, Ring});
    const QString loops = MonitorActionsFolders::userFolder() + QStringLiteral("/a-loops.js");
    const QString loading = MonitorActionsFolders::userFolder() + QStringLiteral("/b-loadsforever.js");
    EXPECT_EQ(linesContaining(log, QStringLiteral("Script error stopped after the time limit of 300 ms (-) in "
                                                  "fritzBoxConnection, script %1").arg(loops)), 1);
    EXPECT_EQ(linesContaining(log, QStringLiteral("error reading script %1:\nstopped after the time limit").arg(loading)), 2);
    // The interrupted script runs normally at the next event, and so does every other one.
    EXPECT_EQ(commands->given, (QStringList{QStringLiteral("fine 1"), QStringLiteral("loops 2"), QStringLiteral("fine 2")}));
}

TEST_F(CallScriptRunnerTest, WorkerNeverWaitsForABusyMainThread)
{
    // The second command shows whether the script goes on after dial without waiting for it to be
    // carried out.
    configure(install(QStringLiteral("commands.js"), QStringLiteral(
        "function fritzBoxConnection(from, given) {\n"
        "    application.dial(from);\n"
        "    application.log('after dial ' + given.details.connectionID);\n"
        "}\n")));
    startRunner();
    QElapsedTimer busy;
    busy.start();
    for (const char *id : {"1", "2", "3"})
        runner->runScriptsForConnection(callReport(QVXFritzMonitorConnectionRingType, QString::fromLatin1(id)));
    // The main thread is busy for a second and handles no events meanwhile.
    EXPECT_TRUE(runner->waitUntilIdle(1000ms));
    // All three reports were finished while the main thread stood in this test. A dial that waited
    // for the main thread could not have returned before the wait ran out.
    EXPECT_LT(busy.elapsed(), 1000);
    // The scripts are through but their commands are still queued for the main thread, which has
    // not handled any events yet.
    EXPECT_TRUE(commands->given.isEmpty());
    // Sleeps without turning the event loop; qWait would deliver the queued commands too early.
    while (busy.elapsed() < 1000)
        QThread::msleep(10);

    // The queued commands are carried out here, in the order the scripts gave them: a dial and its
    // log line for each report in turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(commands->given,
              (QStringList{QStringLiteral("dial 0301234567"), QStringLiteral("after dial 1"), QStringLiteral("dial 0301234567"),
                           QStringLiteral("after dial 2"), QStringLiteral("dial 0301234567"), QStringLiteral("after dial 3")}));
    EXPECT_TRUE(commands->allOnMainThread);
}

TEST_F(CallScriptRunnerTest, WithoutTheApplicationsCommandsTheyAreDroppedAndLogged)
{
    configure(install(QStringLiteral("commands.js"), QStringLiteral(
        "function fritzBoxConnection(from) { application.dial(from); }\n")));
    startRunner();
    // Taken away after the start, so the script still loads and calls dial; the command then finds
    // nobody to carry it out.
    runner->setCommands(nullptr);
    Log::Capture log;
    run(Ring);
    // A dropped command must leave a trace, as the script itself does not learn of it.
    EXPECT_TRUE(log.contains(QStringLiteral("no application to carry out the command of script")));
}

TEST_F(CallScriptRunnerTest, ClosingStopsARunningScript)
{
    configure(install(QStringLiteral("loops.js"), QStringLiteral("function fritzBoxConnection() { while (true) {} }\n")));
    // The limit lies well above the five seconds allowed for closing, so the test cannot pass just
    // because the time limit ended the loop.
    startRunner({10s});
    runner->runScriptsForConnection(Ring);
    // Waits behind the endless first run. If closing interrupted that one but still worked off the
    // queue, this one would loop in its turn.
    runner->runScriptsForConnection(Ring);
    // Gives the worker time to get into the loop, so that closing meets a running script and not
    // just a waiting queue.
    QThread::msleep(100);
    QElapsedTimer closing;
    closing.start();
    // Destroys the runner, which has to end the script on its worker before it can go.
    runner.reset();
    EXPECT_LT(closing.elapsed(), 5000) << "the script is interrupted, not waited for, and the queue dropped";
}
