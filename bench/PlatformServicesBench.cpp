// What the platform services cost per call: reading and writing a setting
// (every write goes to disk), posting a local notification, looking up a text.
#include "Platform/Localized.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void settingRead(benchmark::State &state)
{
    // A folder of its own keeps the benchmark away from the user's settings, and it starts empty.
    QTemporaryDir folder;
    UserDefaults defaults(QStringLiteral("de.example.bench"), folder.path());
    // No value is ever set, so the read is answered from the registered defaults.
    defaults.registerDefaults({{QStringLiteral("QVXEnableCallMonitor"), true}});
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.boolValue(QStringLiteral("QVXEnableCallMonitor")));
}
BENCHMARK(settingRead);

void settingWrite(benchmark::State &state)
{
    QTemporaryDir folder;
    UserDefaults defaults(QStringLiteral("de.example.bench"), folder.path());
    // Fills the store with 10 or 200 other keys first, to show how the cost of one write depends
    // on the number of settings held.
    for (int i = 0; i < state.range(0); ++i)
        (void)defaults.setValue(QStringLiteral("key%1").arg(i), i);
    qint64 value = 0;
    // The value changes each time, so no write repeats what is already stored.
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.setValue(QStringLiteral("QVXTelephoneAreaCode"), ++value).ok());
}
BENCHMARK(settingWrite)->Arg(10)->Arg(200);

void notificationPost(benchmark::State &state)
{
    NotificationCenter center;
    // Holds the subscriptions for the whole loop.
    std::vector<Subscription> observers;
    int delivered = 0;
    // 0 or 50 observers of other names, which the post must pass over; the one registered after
    // them is the one it reaches.
    for (int i = 0; i < state.range(0); ++i)
        observers.push_back(center.addObserver(QStringLiteral("other%1").arg(i), nullptr, [](const Notification &) {}));
    observers.push_back(center.addObserver(QStringLiteral("QVXFritzMonitorConnectionStateChanged"), nullptr,
                                           [&](const Notification &) { ++delivered; }));
    const QVariantMap userInfo{{QStringLiteral("connectionID"), QStringLiteral("0")}};
    for (auto _ : state)
        center.post(QStringLiteral("QVXFritzMonitorConnectionStateChanged"), nullptr, userInfo);
    // Uses the count, so that the observer's work cannot be optimised away.
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(notificationPost)->Arg(0)->Arg(50);

void localizedLookup(benchmark::State &state)
{
    // The key is the same each time, so this is the cost of a repeated lookup, not of the first.
    for (auto _ : state)
        benchmark::DoNotOptimize(Localized::string(QStringLiteral("KeychainLocked")));
}
BENCHMARK(localizedLookup);

} // namespace
