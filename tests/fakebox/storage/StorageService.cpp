/*
 * Runs a Python FTP server as a child process over a copy of the fixture's storage folder, so that
 * clients change the copy and not the fixture. start() collects the settings and copies the tree
 * first, then hands the process work to m_thread, through which stop() later ends the process as
 * well. m_process is set only after the server has printed "ready", and a non-null value is what
 * marks the storage as serving. While the server runs, two files connect it with the tests: the
 * command log, which is read back, and the stall file, whose presence is the switch.
 */
#include "tests/fakebox/storage/StorageService.h"

#include "tests/fakebox/core/FakeBox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace {

const QString python = QStringLiteral("/usr/bin/python3");

QVXError storageError(const QString &text)
{
    return QVXError(QStringLiteral("FakeBox"), 10, text);
}

// Copies hidden entries too and stops at the first failure, leaving what was copied so far.
// QFile::copy() does not overwrite, so a target that already holds one of the files makes the copy
// fail.
VoidResult copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return storageError(QStringLiteral("cannot create %1").arg(to));
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        // Only keeps an empty folder in git; the box's folder stays empty.
        if (it.fileName() == QLatin1String(".gitkeep"))
            continue;
        const bool copied = it.fileInfo().isDir() ? QDir().mkpath(target) : QFile::copy(source, target);
        if (!copied)
            return storageError(QStringLiteral("cannot copy %1 to %2").arg(source, target));
    }
    return {};
}

} // namespace

StorageService::StorageService() : m_thread(QStringLiteral("fakebox storage")) {}

StorageService::~StorageService()
{
    stop();
}

VoidResult StorageService::start(FakeBox &box)
{
    const QString fixtureStorage = box.fixture().pathOf(QStringLiteral("storage"));
    // Having no storage folder counts as success: m_process stays null and no thread is started.
    if (fixtureStorage.isEmpty() || !QFileInfo(fixtureStorage).isDir())
        return {};
    if (!QFileInfo(python).isExecutable())
        return storageError(QStringLiteral("%1 is missing (run scripts/setup)").arg(python));

    m_address = box.address();
    m_port = box.port(NetworkTargets::Port::Ftp);
    m_root = servedFolderFor(box.runFolder());
    m_commandLog = box.runFolder() + QStringLiteral("/storage-commands.log");
    m_stallFile = box.runFolder() + QStringLiteral("/storage-stalled");
    m_password = box.fixture().string(QStringLiteral("storagePassword"));
    const bool emptyRoot = box.fixture().flag(QStringLiteral("storageEmptyRoot"));
    const bool caseSensitive = box.fixture().flag(QStringLiteral("storageCaseSensitive"));
    // The copy must be complete before the server starts, or an early client could see half a
    // tree.
    if (const VoidResult copied = copyTree(fixtureStorage, m_root); !copied.ok())
        return copied;

    return m_thread.start([this, emptyRoot, caseSensitive](QObject *context) -> VoidResult {
        auto *process = new QProcess(context);
        // Errors go straight to the test's own error output, which keeps standard output free for
        // the "ready" line awaited below.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server must not outlive the test that started it, even when that test crashes.
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // -I: Debian's interpreter and modules only, whatever PYTHON* variables say.
        QStringList arguments{QStringLiteral("-I"), QStringLiteral(PARLOVO_FAKEBOX_STORAGE_SCRIPT),
                              QStringLiteral("--address"), m_address.toString(),
                              QStringLiteral("--port"), QString::number(m_port),
                              QStringLiteral("--root"), m_root,
                              QStringLiteral("--command-log"), m_commandLog,
                              QStringLiteral("--stall-file"), m_stallFile};
        if (emptyRoot)
            arguments.append(QStringLiteral("--empty-root"));
        if (caseSensitive)
            arguments.append(QStringLiteral("--case-sensitive"));
        process->start(python, arguments);
        if (!process->waitForStarted(10000))
            return storageError(QStringLiteral("cannot start %1: %2").arg(python, process->errorString()));
        // The password travels over standard input, so it does not show up among the process
        // arguments. Closing the channel then tells the server that no more input follows.
        process->write(m_password.toUtf8() + '\n');
        process->closeWriteChannel();
        QByteArray output;
        while (!output.contains("ready\n")) {
            // Output may arrive in pieces, such as "rea" and then "dy\n", so it is collected and
            // searched as a whole. The 15 seconds apply to each wait, not to the sum, and a wait
            // also fails when the process exits early.
            if (!process->waitForReadyRead(15000)) {
                process->kill();
                process->waitForFinished(5000);
                return storageError(QStringLiteral("the FTP server did not come up on %1:%2 (is python3-pyftpdlib "
                                                   "installed?)")
                                        .arg(m_address.toString())
                                        .arg(m_port));
            }
            output += process->readAllStandardOutput();
        }
        m_process = process;
        return {};
    });
}

void StorageService::stop()
{
    // The destructor calls stop() as well, so after an explicit stop() the null pointer skips this
    // part.
    if (m_process) {
        // A QProcess has to be used from the thread it lives in. terminate() lets the server end
        // by itself; kill() follows after five seconds.
        m_thread.invoke([this] {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        });
        // Only the pointer is dropped here, as the process object is a child of the thread's
        // context object.
        m_process = nullptr;
    }
    m_thread.stop();
}

QString StorageService::describe() const
{
    if (!m_process)
        return QStringLiteral("storage: none (the fixture has no storage/ folder)");
    return QStringLiteral("storage on ftp://%1:%2/ (login ftpuser)").arg(m_address.toString()).arg(m_port);
}

QStringList StorageService::receivedCommands() const
{
    QFile log(m_commandLog);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void StorageService::setStalled(bool stalled)
{
    if (stalled) {
        QFile flag(m_stallFile);
        // Opening for writing is enough to create the file; its content stays empty.
        flag.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(m_stallFile);
    }
}
