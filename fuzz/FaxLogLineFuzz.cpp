// Lines of the shared fax log, made from what whoever printed the job chose
// (job title, user name, number, texts): each event is one line of seven
// fields, whatever the texts hold, since the application splits the lines.
#include "Platform/Paths.h"
#include "fuzz/FuzzInput.h"
#include "wexmurefax/FaxLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static QTemporaryDir root;
    qputenv("PARLOVO_ROOT", QFile::encodeName(root.path()));
    QDir().mkpath(Paths::sharedFaxFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = FuzzInput::fields(data, size, 6);
    const auto text = [&](int i) { return QString::fromUtf8(parts[i]); };
    FaxLog log(FaxJobContext {text(0), QString(), text(1), text(2)});
    log.setNumber(text(3));
    QFile::remove(FaxLog::logPath());
    const int code = parts[4].isEmpty() ? 0 : quint8(parts[4][0]);
    log.faxLogSessionResult(code, text(5));
    log.faxLogConnectionResult(100 + code % 4, text(5));
    log.faxLogPageResult(code, code % 7, text(5));

    QFile written(FaxLog::logPath());
    FUZZ_CHECK(written.open(QIODevice::ReadOnly));
    const QByteArray lines = written.readAll();
    FUZZ_CHECK(lines.count('\n') == 3 && lines.endsWith('\n'));
    for (const QByteArray &line : lines.chopped(1).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        FUZZ_CHECK(fields.size() == 7);
        FUZZ_CHECK(fields[1].startsWith("Job ") && !fields[1].mid(4).contains(' ') && !fields[2].contains(' '));
        FUZZ_CHECK(!line.contains('\r'));
    }
    return 0;
}
