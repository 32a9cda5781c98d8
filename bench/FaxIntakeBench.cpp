// The intake of the fax backend's leavings: a 10-page fine-resolution copy
// turned into a PDF, and a look at the shared log when the user's copy holds
// 10,000 lines already (each appended line brings such a look).
#include "Parlovo/Fax/QVXFaxLogIntake.h"
#include "Parlovo/Fax/QVXFaxPdfConversion.h"
#include "tests/support/FaxTestDocument.h"
#include "wexmurefax/FaxLog.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

void ConvertTenFinePages(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("copy.tiff"));
    QList<FaxTestDocument::Page> pages;
    for (int i = 0; i < 10; ++i)
        pages.append(FaxTestDocument::textPage(i + 1));
    if (!FaxTestDocument::write(path, pages)) {
        state.SkipWithError("cannot write the copy");
        return;
    }
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    qsizetype bytes = 0;
    for (auto _ : state) {
        ::lseek(descriptor, 0, SEEK_SET);
        const Result<QByteArray> pdf = QVXFaxPdfConversion::pdfFromTiff(descriptor, QStringLiteral("copy.tiff"));
        if (!pdf.ok()) {
            state.SkipWithError("no PDF");
            break;
        }
        bytes = pdf->size();
    }
    ::close(descriptor);
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(ConvertTenFinePages)->Unit(benchmark::kMillisecond)->UseRealTime();

QByteArray pageLine(const QString &user, int job, const QDateTime &time)
{
    FaxLog log(FaxJobContext{QString::number(job), QString(), user, QStringLiteral("Quarterly report")});
    log.setNumber(QStringLiteral("0301234567"));
    return log.formatLine(time, QByteArrayLiteral("Page 1\t0\tTransmitted successful"));
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

void LogIntakeWithTenThousandKnownLines(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString shared = folder.filePath(QStringLiteral("shared.log"));
    const QString own = folder.filePath(QStringLiteral("own.log"));
    // The user's copy: 10,000 lines, the older ones long rotated out of the shared log.
    QByteArray ownLog;
    for (int i = 0; i < 2500; ++i)
        ownLog += pageLine(QStringLiteral("alice"), i, QDateTime(QDate(2023, 1, 1), QTime(8, 0)).addSecs(i * 60));
    // The shared log: about its last megabyte, one line in four another user's.
    QByteArray sharedLog;
    for (int i = 0; i < 10000; ++i) {
        const QString user = i % 4 == 0 ? QStringLiteral("bob") : QStringLiteral("alice");
        const QByteArray line = pageLine(user, 3000 + i / 8, QDateTime(QDate(2024, 3, 12), QTime(8, 0)).addMSecs(i * 1500));
        if (user == QLatin1String("alice"))
            ownLog += line;
        sharedLog += line;
    }
    if (!writeFile(shared, sharedLog) || !writeFile(own, ownLog)) {
        state.SkipWithError("cannot write the logs");
        return;
    }
    for (auto _ : state) {
        const Result<int> copied = QVXFaxLogIntake::copyUserLines(shared, own, QStringLiteral("alice"));
        if (!copied.ok() || *copied != 0) {
            state.SkipWithError("the copy should hold every line");
            break;
        }
    }
    state.counters["shared_lines"] = double(sharedLog.count('\n'));
    state.counters["own_lines"] = double(ownLog.count('\n'));
}
BENCHMARK(LogIntakeWithTenThousandKnownLines)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
