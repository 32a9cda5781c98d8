// The program as users run it: parlovo started as a child process, offscreen,
// against the simulated box of this process (a TR-064 box whose password is in
// the keyring), with calls shown as desktop notifications on a stand-in
// notification server. Detection until the call monitor is connected; a call
// event until its notification reaches the server; resident memory after the
// first call and after 1,000 more.
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeychainPasswordStore.h"
#include "Parlovo/Delegate/QVXParlovoKeys.h"
#include "Platform/NetworkTargets.h"
#include "Platform/UserDefaults.h"
#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/StandInNotificationServer.h"
#include "tests/support/TestDesktopSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString Fixture = QStringLiteral("tr064");
const QString Password = QStringLiteral("tr064-geheim");

// One run of parlovo against one simulated box.
class Program
{
public:
    // The order matters: session bus and notification server first, then the simulated box, the
    // password, the settings and the environment, and parlovo last, so that it finds them all in
    // place when it starts. An early return leaves m_started false, which started() reports.
    Program()
    {
        TestDesktopSession &session = TestDesktopSession::start(TestDesktopSession::Keyring::Unlocked);
        m_server = std::make_unique<StandInNotificationServer>(session.sessionBus().address(), QStringList());
        const Result<FakeBox *> box = m_network.addFixtureBox(Fixture);
        // m_box is still null on this path; the process was never started, and the destructor
        // copes with that.
        if (!box.ok() || !m_network.startNetworkServices().ok())
            return;
        m_box = *box;
        // Must precede storePassword(), which asks NetworkTargets for the host name under which
        // the password is filed.
        m_network.applyToNetworkTargets();
        storePassword();

        for (const char *folder : {"config", "data", "cache", "root"})
            QDir(m_folder.path()).mkpath(QString::fromLatin1(folder));
        // Written before parlovo starts, into the same folder it is given below as
        // XDG_CONFIG_HOME.
        UserDefaults(QVXParlovoSuiteDomain, m_folder.path() + QStringLiteral("/config"))
            .setValue(QVXUseDesktopNotificationsKey, true);
        const Result<QStringList> entries = m_network.applicationEnvironment(m_folder.path());
        // The process inherits this environment; inserting a name that exists replaces its value,
        // so the entries for the simulated box and then those below take precedence.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Splits at the first equals sign only: "A=b=c" becomes the name "A" and the value "b=c".
        for (const QString &entry : entries.valueOr({}))
            environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        for (const auto &[name, folder] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_DATA_HOME", "data"},
                                           std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"PARLOVO_ROOT", "root"}})
            environment.insert(QString::fromLatin1(name), m_folder.path() + u'/' + QString::fromLatin1(folder));
        // waitForLine() lives on what arrives on standard error; without this the log lines it
        // looks for would not be asked for there.
        environment.insert(QStringLiteral("PARLOVO_LOG_STDERR"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        endWithTestProcess(m_process);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
            // Taken before the data is read and split, so that this work does not add to the time.
            // Lines completed by the same read share one time.
            const Clock::time_point now = Clock::now();
            m_log += m_process.readAllStandardError();
            // Takes whole lines off the front and leaves an unfinished rest for the next read:
            // "ab\ncd" appends "ab" and keeps "cd".
            for (qsizetype end; (end = m_log.indexOf('\n')) >= 0; m_log.remove(0, end + 1))
                m_lines.append({QString::fromUtf8(m_log.left(end)), now});
        });
        m_process.start(QStringLiteral(PARLOVO_PROGRAM));
        m_started = m_process.waitForStarted();
    }

    // The process is ended here, in the body, while m_log and m_lines still exist; they are
    // destroyed before m_process, and its output handler writes to them. The network targets are
    // shared by the whole process, so they are reset for the next Program and held to loopback
    // again.
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning)
            endProcess(m_process);
        NetworkTargets::reset();
        NetworkTargets::setLoopbackOnly(true);
    }

    // To be asked before monitor() is used, which dereferences m_box without a check.
    bool started() const { return m_started && m_box && m_server->isRunning(); }

    // When a log line holding `text` was read; none when it did not come in time.
    // The wait reads the program's output at once, so each line is timed as it comes.
    std::optional<Clock::time_point> waitForLine(const QString &text, std::chrono::milliseconds timeout = 60s)
    {
        const Clock::time_point end = Clock::now() + timeout;
        while (Clock::now() < end) {
            // Searches from the oldest line each time, so a line that came before the call is
            // found at once and keeps the time at which it was read. With several matches the
            // first one counts.
            for (const auto &[line, at] : std::as_const(m_lines)) {
                if (line.contains(text))
                    return at;
            }
            // Waits at most a millisecond for output, which runs the handler set up in the
            // constructor; then the events of this process get their turn, among them those of the
            // simulated box that parlovo is talking to.
            m_process.waitForReadyRead(1);
            QCoreApplication::processEvents();
        }
        return std::nullopt;
    }

    CallMonitorService &monitor() const { return *m_box->service<CallMonitorService>(); }
    StandInNotificationServer &server() const { return *m_server; }

    // The notification whose body names the number, once the server has it.
    std::optional<StandInNotificationServer::Notification> waitForNotification(const QString &number)
    {
        // Stays empty if ten seconds pass without a match. The polling does not blur the
        // measurement, since callers use the arrival time stored in the notification.
        std::optional<StandInNotificationServer::Notification> found;
        (void)QTest::qWaitFor([&] {
            const auto all = m_server->notifications();
            // A substring search that takes the first match, so a number must not occur in the
            // body of an earlier notification; callers that measure use a new number for each
            // call.
            const auto match = std::find_if(all.begin(), all.end(), [&](const auto &n) { return n.body.contains(number); });
            if (match != all.end())
                found = *match;
            // The match points into the local list, so the notification was copied out before the
            // list goes away.
            return found.has_value();
        }, 10000);
        return found;
    }

    // VmRSS of the program, in MiB.
    double residentMemory() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        // A line such as "VmRSS:   51200 kB" loses its six-character label and the padding,
        // leaving "51200 kB"; the first word divided by 1024 gives 50 MiB. The result is 0 when
        // the file cannot be opened or has no such line.
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
        return 0;
    }

private:
    // Needs the unlocked keyring of the test session and the network targets already applied. The
    // keychain store is installed for the length of this method only, and the model serves just to
    // write the password through it.
    void storePassword()
    {
        QVXFritzBoxPasswordStore::install(std::make_shared<QVXFritzBoxKeychainPasswordStore>());
        const std::shared_ptr<QVXFritzBox> model = QVXFritzBox::create();
        model->invalidate();
        model->setBoxHTTPHostName(NetworkTargets::standardBoxHostName());
        (void)model->setBoxPassword(Password);
        QVXFritzBoxPasswordStore::install(nullptr);
    }

    struct Line
    {
        // Without its line break.
        QString text;
        // When the read that completed the line began.
        Clock::time_point at;
    };

    std::unique_ptr<StandInNotificationServer> m_server;
    FakeBoxNetwork m_network;
    // Null when the box or its network services did not come up; not deleted here.
    FakeBox *m_box = nullptr;
    // Declared before m_process, hence removed after it: the folder outlasts the program that
    // works in it.
    QTemporaryDir m_folder;
    QProcess m_process;
    // Output after the last line break, waiting for the rest of its line.
    QByteArray m_log;
    QList<Line> m_lines;
    bool m_started = false;
};

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A RING of the box's call monitor for connection `id` from `number`.
QByteArray ring(int id, const QString &number)
{
    return QStringLiteral("27.12.26 12:00:00;RING;%1;%2;987654;SIP0;").arg(id).arg(number).toUtf8();
}

// Ends the connection that ring() opened under the same id. The time stamps lie nine seconds
// apart, in agreement with the 9 in the last field.
QByteArray disconnect(int id)
{
    return QStringLiteral("27.12.26 12:00:09;DISCONNECT;%1;9;").arg(id).toUtf8();
}

// A program that has found the box, connected to its call monitor and shown a first call.
Program &runningProgram()
{
    // Made at the first call and shared by the benchmarks below, so they depend on what earlier
    // ones did to the program. It is returned even if something failed; callers ask started()
    // first.
    static std::unique_ptr<Program> program = [] {
        auto made = std::make_unique<Program>();
        if (made->started() && made->waitForLine(QStringLiteral("connected to the call monitor"))) {
            // This number is not contained in those of the later calls, which begin with 0301, so
            // its notification cannot be taken for one of theirs.
            made->monitor().sendLine(ring(9, QStringLiteral("030999999")));
            (void)made->waitForNotification(QStringLiteral("030999999"));
            made->monitor().sendLine(disconnect(9));
        }
        return made;
    }();
    return *program;
}

void DetectionUntilTheMonitorIsConnected(benchmark::State &state)
{
    for (auto _ : state) {
        // Each iteration has its own box and its own parlovo, both gone at the end of the loop
        // body. Manual timing keeps starting and ending them out of the result.
        Program program;
        if (!program.started()) {
            state.SkipWithError("the program or the simulated box did not start");
            return;
        }
        const auto detecting = program.waitForLine(QStringLiteral("detecting the box at"));
        const auto connected = program.waitForLine(QStringLiteral("connected to the call monitor"));
        if (!detecting || !connected) {
            state.SkipWithError("no detection run, or the monitor never connected");
            return;
        }
        // The difference of the two reading times, independent of when the waits returned.
        state.SetIterationTime(std::chrono::duration<double>(*connected - *detecting).count());
    }
}
BENCHMARK(DetectionUntilTheMonitorIsConnected)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void CallEventUntilItsNotification(benchmark::State &state)
{
    Program &program = runningProgram();
    if (!program.started()) {
        state.SkipWithError("the program did not start");
        return;
    }
    std::vector<double> samples;
    int call = 0;
    for (auto _ : state) {
        // Unique for each call and of constant length, while the ids go round from 0 to 9: call 23
        // has the number 0301100023 and the id 3.
        const QString number = QStringLiteral("0301%1").arg(100000 + call);
        const int id = call++ % 10;
        // Taken before the line is sent, so the way through the simulated box's socket is part of
        // the result.
        const Clock::time_point sent = Clock::now();
        program.monitor().sendLine(ring(id, number));
        const auto shown = program.waitForNotification(number);
        if (!shown) {
            state.SkipWithError("a call event got no notification");
            return;
        }
        samples.push_back(milliseconds(shown->received - sent));
        state.SetIterationTime(std::chrono::duration<double>(shown->received - sent).count());
        state.PauseTiming();
        // Ends the call so that its id is free again when it comes round ten calls later; the
        // short wait lets the line go out.
        program.monitor().sendLine(disconnect(id));
        QTest::qWait(5);
        state.ResumeTiming();
    }
    std::sort(samples.begin(), samples.end());
    // With 200 samples this is index 100, the upper of the two middle values. The 99th percentile
    // below is index 198, the second largest; the limit to size - 1 keeps the index inside the
    // list. A failed call returns earlier, so the list is not empty here.
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}
BENCHMARK(CallEventUntilItsNotification)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void ResidentMemoryAfterTheFirstCall(benchmark::State &state)
{
    Program &program = runningProgram();
    if (!program.started()) {
        state.SkipWithError("the program did not start");
        return;
    }
    double resident = 0;
    // A single reading, as the time of this loop is of no interest; the result is the counter. A
    // resident size of 0 means that the process status could not be read.
    for (auto _ : state)
        resident = program.residentMemory();
    state.counters["resident_MiB"] = resident;
}
BENCHMARK(ResidentMemoryAfterTheFirstCall)->Iterations(1);

void ResidentMemoryAfterAThousandCalls(benchmark::State &state)
{
    Program &program = runningProgram();
    if (!program.started()) {
        state.SkipWithError("the program did not start");
        return;
    }
    double start = 0;
    double before = 0;
    double after = 0;
    for (auto _ : state) {
        // One round takes at least some 27 s: 1,000 waits of 2 ms and the 25 s at the end. The two
        // rounds below thus need about 54 s in the single iteration.
        const auto calls = [&](int count) {
            for (int call = 0; call < count; ++call) {
                program.monitor().sendLine(ring(call % 10, QStringLiteral("0301234567")));
                program.monitor().sendLine(disconnect(call % 10));
                // Runs the event loop between calls, so that the lines are sent as they come
                // instead of piling up.
                QTest::qWait(2);
            }
            // What they left is gone by then: ended calls are kept 20 s, their notifications 10 s.
            QTest::qWait(25000);
        };
        // The first thousand grow the heap to what calls in quick succession need
        // at most (the threads' malloc arenas); the next thousand show what is kept per call.
        start = program.residentMemory();
        calls(1000);
        before = program.residentMemory();
        calls(1000);
        after = program.residentMemory();
    }
    state.counters["first_thousand_grown_MiB"] = before - start;
    state.counters["before_MiB"] = before;
    state.counters["after_MiB"] = after;
    // Spread over 1,000 calls, a growth of 1 MiB means about 1 KiB kept per call.
    state.counters["grown_MiB"] = after - before;
}
BENCHMARK(ResidentMemoryAfterAThousandCalls)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
