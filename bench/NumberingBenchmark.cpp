// Normalising, dialling and decomposing telephone numbers on one core.
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"

#include <benchmark/benchmark.h>

namespace {

const QStringList &sampleNumbers()
{
    static const QStringList numbers{
        QStringLiteral("030 1234567"),    QStringLiteral("+49 (0)30 1234567"), QStringLiteral("0043 1 2345678"),
        QStringLiteral("0176-12345678"),  QStringLiteral("1234567"),           QStringLiteral("+1 (212) 555-1234"),
        QStringLiteral("0800-CALLBOX"),   QStringLiteral("**610"),             QStringLiteral("0221/9876543"),
        QStringLiteral("+44 20 7946 0000"),
    };
    return numbers;
}

std::shared_ptr<QVXTelephoneNumbering> berlin()
{
    return QVXTelephoneNumbering::telephoneNumberingWithTwoLetterCountryCode(QStringLiteral("DE"), QStringLiteral("30"));
}

void BM_NormalizeTelephoneNumber(benchmark::State &state)
{
    const auto numbering = berlin();
    const QStringList &numbers = sampleNumbers();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(numbering->normalizeTelephoneNumber(numbers.at(i)));
        i = (i + 1) % numbers.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NormalizeTelephoneNumber);

void BM_NormalizeFollowingTheLocale(benchmark::State &state)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto numbering = QVXTelephoneNumbering::telephoneNumberingFromLocaleWithAreaCode(QStringLiteral("30"));
    const QStringList &numbers = sampleNumbers();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(numbering->normalizeTelephoneNumber(numbers.at(i)));
        i = (i + 1) % numbers.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NormalizeFollowingTheLocale);

void BM_PrepareForDialing(benchmark::State &state)
{
    const auto numbering = berlin();
    const QStringList &numbers = sampleNumbers();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(numbering->prepareForDialing(numbers.at(i)));
        i = (i + 1) % numbers.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrepareForDialing);

void BM_DecomposeNumber(benchmark::State &state)
{
    const auto numbering = berlin();
    const QStringList &numbers = sampleNumbers();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(numbering->decomposeNumber(numbers.at(i)));
        i = (i + 1) % numbers.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecomposeNumber);

} // namespace

BENCHMARK_MAIN();
