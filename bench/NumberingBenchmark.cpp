// Normalising, dialling and decomposing telephone numbers on one core.
#include "Library/TalvorenTools/Numbering/QVXTelephoneNumbering.h"

#include <benchmark/benchmark.h>

namespace {

const QStringList &sampleNumbers()
{
    // Built at the first call and kept for the life of the process, so the returned reference
    // stays valid and the list is not rebuilt for each benchmark.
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

// Converts the sample numbers in turn, one conversion per iteration.
template <typename Conversion>
void convertSamples(benchmark::State &state, const QVXTelephoneNumbering &numbering, Conversion convert)
{
    const QStringList &numbers = sampleNumbers();
    // The position runs on across iterations and wraps at the end of the list: with ten numbers, 9
    // is followed by 0. The reported time is thus a mean over quite different inputs, not the cost
    // of one of them.
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(convert(numbering, numbers.at(i)));
        i = (i + 1) % numbers.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NormalizeTelephoneNumber(benchmark::State &state)
{
    // The shared pointer from berlin() is a temporary that lives until the whole call has
    // returned, so the reference passed on stays valid throughout the loop.
    convertSamples(state, *berlin(), [](const QVXTelephoneNumbering &n, const QString &number) {
        return n.normalizeTelephoneNumber(number);
    });
}
BENCHMARK(BM_NormalizeTelephoneNumber);

void BM_NormalizeFollowingTheLocale(benchmark::State &state)
{
    // Has to come before the numbering is made from the locale. The default locale belongs to the
    // process and is not put back, so benchmarks that run later in this process see it too.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    convertSamples(state, *QVXTelephoneNumbering::telephoneNumberingFromLocaleWithAreaCode(QStringLiteral("30")),
                   [](const QVXTelephoneNumbering &n, const QString &number) { return n.normalizeTelephoneNumber(number); });
}
BENCHMARK(BM_NormalizeFollowingTheLocale);

void BM_PrepareForDialing(benchmark::State &state)
{
    convertSamples(state, *berlin(), [](const QVXTelephoneNumbering &n, const QString &number) {
        return n.prepareForDialing(number);
    });
}
BENCHMARK(BM_PrepareForDialing);

void BM_DecomposeNumber(benchmark::State &state)
{
    convertSamples(state, *berlin(), [](const QVXTelephoneNumbering &n, const QString &number) {
        return n.decomposeNumber(number);
    });
}
BENCHMARK(BM_DecomposeNumber);

} // namespace

BENCHMARK_MAIN();
