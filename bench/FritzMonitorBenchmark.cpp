// The call monitor on loopback against the simulated box: from the box writing
// an event line to the delegate's callback, a steady 1,000 events per second,
// and the caller's name found in an address book of 10,000 people.
#include "Library/TalvorenTools/FritzMonitor/QVXFritzMonitor.h"
#include "Library/TalvorenTools/PhoneNumberLookup/QVXTelephoneNumberingLookup.h"
#include "Platform/AddressBook/AddressBook.h"
#include "Platform/NetworkTargets.h"
#include "Platform/UserDefaults.h"
#include "bench/BenchMain.h"
#include "bench/TenThousandCards.h"
#include "tests/fakebox/callmonitor/CallMonitorService.h"
#include "tests/fakebox/core/FakeBoxNetwork.h"
#include "tests/support/TemporaryEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class TimingDelegate final : public QVXFritzMonitorDelegate
{
public:
    void connectionStateChanged(QVXFritzMonitor &, const QVariantMap &connection) override
    {
        const bool repeat = connection.value(QVXFritzMonitorIsDuplicateMessageKey).toBool();
        const int id = connection.value(QVXFritzMonitorConnectionIDKey).toInt();
        (repeat ? repeats : events)[id] = Clock::now();
        ++(repeat ? repeatCount : eventCount);
    }

    QHash<int, Clock::time_point> events;
    QHash<int, Clock::time_point> repeats;
    int eventCount = 0;
    int repeatCount = 0;
};

// A box, a monitor connected to it, and the delegate's arrival times.
struct MonitoredBox
{
    MonitoredBox()
    {
        box = network.addFixtureBox(QStringLiteral("calls")).value();
        network.applyToNetworkTargets();
        callMonitor = box->service<CallMonitorService>();
        monitor = QVXFritzMonitor::fritzMonitorWithHost(box->address().toString(), numbering);
        monitor->setDelegate(&delegate);
        monitor->startMonitoring();
        QElapsedTimer waited;
        waited.start();
        while (monitor->monitorStatus() != QVXFritzMonitorStatusOpen && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The box must have taken the connection in before it writes to it.
        connected = monitor->monitorStatus() == QVXFritzMonitorStatusOpen && callMonitor->waitForConnections(1);
    }

    bool ready() const { return connected; }

    // Runs the event loop until `done` holds; false after five seconds.
    static bool runUntil(const std::function<bool()> &done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    }

    FakeBoxNetwork network;
    FakeBox *box = nullptr;
    CallMonitorService *callMonitor = nullptr;
    std::shared_ptr<QVXTelephoneNumbering> numbering
        = QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), QStringLiteral("30"));
    TimingDelegate delegate;
    std::unique_ptr<QVXFritzMonitor> monitor;
    bool connected = false;
};

QByteArray ringLine(int id, const QString &number)
{
    return QStringLiteral("23.06.10 14:03:17;RING;%1;%2;987654;SIP0;").arg(id).arg(number).toUtf8();
}

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

void reportPercentiles(benchmark::State &state, std::vector<double> latencies, const char *prefix)
{
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double fraction) {
        return latencies.at(std::min(latencies.size() - 1, static_cast<size_t>(fraction * latencies.size())));
    };
    state.counters[std::string(prefix) + "median_us"] = at(0.5);
    state.counters[std::string(prefix) + "p99_us"] = at(0.99);
    state.counters[std::string(prefix) + "max_us"] = latencies.back();
}

// One line at a time: written by the box, reported to the delegate.
void BM_EventLineToDelegate(benchmark::State &state)
{
    MonitoredBox setup;
    if (!setup.ready()) {
        state.SkipWithError("the monitor did not connect");
        return;
    }
    std::vector<double> latencies;
    int id = 0;
    for (auto _ : state) {
        ++id;
        const Clock::time_point written = Clock::now();
        setup.callMonitor->sendLine(ringLine(id, QStringLiteral("089%1").arg(1000000 + id)));
        if (!MonitoredBox::runUntil([&] { return setup.delegate.events.contains(id); })) {
            state.SkipWithError("a line was not reported");
            return;
        }
        latencies.push_back(microseconds(setup.delegate.events.value(id) - written));
    }
    reportPercentiles(state, latencies, "");
    QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
}
BENCHMARK(BM_EventLineToDelegate)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// A call's RING and DISCONNECT, 1,000 lines a second for three seconds, written
// by a thread of the box's side while the monitor's thread reports them.
void BM_ThousandEventsPerSecond(benchmark::State &state)
{
    MonitoredBox setup;
    if (!setup.ready()) {
        state.SkipWithError("the monitor did not connect");
        return;
    }
    constexpr int Lines = 3000;
    constexpr auto Spacing = std::chrono::microseconds(1000);
    std::vector<double> latencies;
    double lagAfterLast = 0;
    for (auto _ : state) {
        setup.delegate.events.clear();
        setup.delegate.eventCount = 0;
        std::vector<Clock::time_point> written(Lines);
        std::thread box([&] {
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < Lines; ++i) {
                std::this_thread::sleep_until(start + i * Spacing);
                const int call = i / 2;
                const QByteArray line = i % 2 == 0 ? ringLine(call, QStringLiteral("089%1").arg(2000000 + call))
                                                   : QStringLiteral("d;DISCONNECT;%1;3;").arg(call).toUtf8();
                written[i] = Clock::now();
                setup.callMonitor->sendLine(line);
            }
        });
        const bool delivered = MonitoredBox::runUntil([&] { return setup.delegate.eventCount >= Lines; });
        box.join();
        if (!delivered) {
            state.SkipWithError("lines were not reported");
            return;
        }
        // The delegate keeps the time of the last report of each call: its DISCONNECT.
        for (int call = 0; call < Lines / 2; ++call)
            latencies.push_back(microseconds(setup.delegate.events.value(call) - written[2 * call + 1]));
        lagAfterLast = microseconds(setup.delegate.events.value(Lines / 2 - 1) - written.back());
    }
    reportPercentiles(state, latencies, "");
    state.counters["lag_after_last_us"] = lagAfterLast;
    state.counters["events_per_s"] = benchmark::Counter(Lines, benchmark::Counter::kIsIterationInvariantRate);
    QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
}
BENCHMARK(BM_ThousandEventsPerSecond)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A ringing caller found among 10,000 people: from the line to the repeat
// report that carries the name, through the lookup queue and the address book.
void BM_CallerFromTenThousandPeople(benchmark::State &state)
{
    AddressBook book(TenThousandCards::folder());
    if (book.people().size() != TenThousandCards::People) {
        state.SkipWithError("the address book was not written");
        return;
    }
    QVXTelephoneNumberingLookup::setAddressBook(&book);
    MonitoredBox setup;
    if (!setup.ready()) {
        state.SkipWithError("the monitor did not connect");
        return;
    }
    // The first search builds the book's number index.
    QVXTelephoneNumberingLookup::addressBookLookupNumber(*setup.numbering, QStringLiteral("030 1000000"));
    std::vector<double> latencies;
    std::vector<double> lookups;
    int person = 0;
    for (auto _ : state) {
        person = (person + 7919) % TenThousandCards::People; // a new number each time: no cache hit
        const int id = person;
        const Clock::time_point written = Clock::now();
        setup.callMonitor->sendLine(ringLine(id, QStringLiteral("0170 %1").arg(2000000 + person)));
        if (!MonitoredBox::runUntil([&] { return setup.delegate.repeats.contains(id); })) {
            state.SkipWithError("no name came back");
            return;
        }
        latencies.push_back(microseconds(setup.delegate.repeats.value(id) - written));
        lookups.push_back(microseconds(setup.delegate.repeats.value(id) - setup.delegate.events.value(id)));
        setup.delegate.repeats.remove(id);
        setup.delegate.events.remove(id);
    }
    reportPercentiles(state, latencies, "");
    reportPercentiles(state, lookups, "lookup_");
    QVXTelephoneNumberingLookup::lookupQueue().waitForDone();
    QVXTelephoneNumberingLookup::setAddressBook(nullptr);
}
BENCHMARK(BM_CallerFromTenThousandPeople)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// Settings in a folder of their own; no directory queries, so the figures are the monitor's.
struct OwnSettings
{
    OwnSettings() { UserDefaults::standard()->setValue(QVXPhoneNumberLookupSuppressDirectoryLookupKey, true); }
    TemporaryEnvironment environment;
};

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication, OwnSettings>(argc, argv);
}
