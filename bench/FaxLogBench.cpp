// The fax log window's work: a user log of 20,000 lines read into jobs, and
// 2,000 jobs laid out by the off-screen engine and saved as PDF.
#include "Parlovo/Fax/FaxLogJobs.h"
#include "Parlovo/Fax/FaxLogXhtmlExporter.h"
#include "Parlovo/Fax/LogPrinter.h"
#include "Platform/WebEngine/WebEngineSetup.h"
#include "wexmurefax/FaxLog.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// A sent one-page job as the backend logs it: seven lines.
QByteArray jobLines(int job, QDateTime &time)
{
    // The time is taken by reference and moves on three seconds per line, so seven lines cover 21
    // seconds and the next job starts where this one stopped. That keeps a log built from many
    // jobs in rising time order.
    FaxLog log(FaxJobContext{QString::number(job), QString(), QStringLiteral("alice"), QStringLiteral("Quarterly report")});
    log.setNumber(QStringLiteral("0301234567"));
    QByteArray lines;
    for (const char *entry : {"Document 'Quarterly report'\t5\tDialing", "Connection\t101\tLine connection established",
                              "Connection\t102\tFax connection established", "Page 1\t0\tTransmitted successful",
                              "Page 2\t6\tTransmission failed, will retry", "Connection\t103\tDisconnected",
                              "Document 'Quarterly report'\t0\tTransmitted successful"}) {
        lines += log.formatLine(time, QByteArray(entry));
        time = time.addSecs(3);
    }
    return lines;
}

void ReadTwentyThousandLines(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wexmurefax.log"));
    QByteArray contents;
    QDateTime time(QDate(2024, 1, 1), QTime(8, 0));
    int lines = 0;
    // The counter goes up by the seven entries of jobLines(), so the two must change together. The
    // loop ends at the first multiple of seven that reaches 20,000: 2,857 jobs give 19,999 lines,
    // one more gives 20,006, and that is the figure reported as "lines".
    for (int job = 1; lines < 20000; ++job, lines += 7)
        contents += jobLines(job, time);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        state.SkipWithError("cannot write the log");
        return;
    }
    // QFile buffers what is written. Closing it puts the whole log on disk before read() opens the
    // same path on its own.
    file.close();
    qsizetype jobs = 0;
    for (auto _ : state)
        jobs = FaxLogJobs::read(path).size();
    state.counters["lines"] = lines;
    state.counters["jobs"] = double(jobs);
}
BENCHMARK(ReadTwentyThousandLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returns an empty list if the log cannot be written. The folder and its log are deleted on
// return, so callers work from the returned jobs alone. At 21 seconds per job the 2,000 jobs run
// from 08:00 to 19:40 of one day.
FaxJobs twoThousandJobs()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wexmurefax.log"));
    QByteArray contents;
    QDateTime time(QDate(2024, 1, 1), QTime(8, 0));
    for (int job = 1; job <= 2000; ++job)
        contents += jobLines(job, time);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return {};
    file.close();
    return FaxLogJobs::read(path);
}

void BuildThePageOfTwoThousandJobs(benchmark::State &state)
{
    FaxLogXhtmlExporter exporter;
    exporter.setFaxJobs(twoThousandJobs());
    for (auto _ : state)
        exporter.reloadData();
    // Converted to UTF-8 because QString::size() counts UTF-16 units, not bytes.
    state.counters["page_bytes"] = double(exporter.xhtml().toUtf8().size());
}
BENCHMARK(BuildThePageOfTwoThousandJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

void SaveTwoThousandJobsAsPdf(benchmark::State &state)
{
    QTemporaryDir folder;
    LogPrinter printer;
    printer.setFaxJobs(twoThousandJobs());
    const QString path = folder.filePath(QStringLiteral("jobs.pdf"));
    for (auto _ : state) {
        QEventLoop loop;
        // Starts as Failed, so an iteration passes only when the signal has reported Done.
        LogPrinter::Outcome outcome = LogPrinter::Outcome::Failed;
        // The loop is the connection's context object. When it is destroyed at the end of the
        // iteration the connection goes with it, so a later jobFinished cannot reach a lambda
        // whose captured locals are gone.
        QObject::connect(&printer, &LogPrinter::jobFinished, &loop, [&](LogPrinter::JobType, LogPrinter::Outcome ended) {
            outcome = ended;
            loop.quit();
        });
        if (!printer.savePDFTo(path)) {
            state.SkipWithError("refused");
            break;
        }
        loop.exec();
        if (outcome != LogPrinter::Outcome::Done) {
            state.SkipWithError("not saved");
            break;
        }
    }
    state.counters["pdf_bytes"] = double(QFile(path).size());
}
// Wall time is what counts here, since the main thread mostly waits in the event loop while the
// web engine works elsewhere. Three fixed iterations keep the slow run short.
BENCHMARK(SaveTwoThousandJobsAsPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // QApplication reads the platform when it is constructed, so the default has to be set before
    // that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt demands this attribute before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebEngineSetup::registerSchemes();
    QApplication application(argc, argv);
    // QApplication has already taken its own options out of argc and argv, which leaves the rest
    // to the benchmark library.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
