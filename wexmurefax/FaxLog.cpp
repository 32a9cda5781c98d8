/*
 * Appends one line per job event to a log file that several backend processes share. The three
 * result methods turn a kind, a code and an optional text into an entry, which faxLogString wraps
 * with time, job, user and number and writes. The file is opened, locked and closed again for each
 * line, so no descriptor or lock outlives a call, and the processes coordinate through the file
 * alone. The number set by setNumber appears in the lines written after it. A failure to open or
 * write is reported as a status line and not returned to the caller.
 */
#include "wexmurefax/FaxLog.h"

#include "Platform/Clock.h"
#include "Platform/Paths.h"
#include "wexmurefax/FaxRecordText.h"
#include "wexmurefax/StatusLines.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FaxRecordText;

namespace {

constexpr mode_t LogMode = 0644;

// An inode number is unique only within one file system, so the device must match too.
bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

FaxLog::FaxLog(FaxJobContext job) : m_job(std::move(job)) {}

QString FaxLog::logPath() { return Paths::sharedFaxFolder() + QStringLiteral("/wexmurefax.log"); }

QString FaxLog::previousLogPath() { return logPath() + QStringLiteral(".0"); }

// The kind has to be chosen first because the codes overlap: 0 means sent for both a document and
// a page. Codes without a case of their own get the kind's default, so document codes 2 and 7 both
// read "Transmission failed".
QString FaxLog::defaultText(Kind kind, int code)
{
    switch (kind) {
    case Kind::Document:
        switch (code) {
        case QVXFaxLogDocumentSent: return QStringLiteral("Transmitted successful");
        case QVXFaxLogDocumentSentWithMinorErrors: return QStringLiteral("Transmission had minor errors, assuming success");
        case QVXFaxLogDocumentSentNextCopy: return QStringLiteral("Transmitted successful, starting next copy");
        case QVXFaxLogDocumentSentWithMinorErrorsNextCopy:
            return QStringLiteral("Transmission had minor errors, assuming success and starting next copy");
        case QVXFaxLogDocumentDialing: return QStringLiteral("Dialing");
        case QVXFaxLogDocumentWillRetry: return QStringLiteral("Transmission failed, will retry");
        default: return QStringLiteral("Transmission failed");
        }
    case Kind::Connection:
        switch (code) {
        case QVXFaxLogConnectionFailed: return QStringLiteral("Connection failed");
        case QVXFaxLogConnectionLineEstablished: return QStringLiteral("Line connection established");
        case QVXFaxLogConnectionFaxEstablished: return QStringLiteral("Fax connection established");
        case QVXFaxLogConnectionDisconnected: return QStringLiteral("Disconnected");
        default: return QStringLiteral("Connection dropped");
        }
    case Kind::Page:
        switch (code) {
        case QVXFaxLogPageSent: return QStringLiteral("Transmitted successful");
        case QVXFaxLogPageSentWithMinorErrors: return QStringLiteral("Transmission had minor errors, assuming success");
        case QVXFaxLogPageWillRetry: return QStringLiteral("Transmission failed, will retry");
        default: return QStringLiteral("Transmission failed");
        }
    }
    return {};
}

void FaxLog::setNumber(const QString &number)
{
    // The cut falls between characters, so converting the shortened bytes back to a QString cannot
    // produce a replacement character at the end.
    m_number = QString::fromUtf8(truncatedUtf8(withoutControlCharacters(number).toUtf8(), MaxNumberBytes));
}

QByteArray FaxLog::entry(Kind kind, const QString &kindText, int code, const QString &text) const
{
    const QString shown = text.isEmpty() ? defaultText(kind, code) : text;
    // The parts are cleaned before they are joined: a tab is itself a control character, so
    // cleaning the finished line would remove the separators.
    const QString line = withoutControlCharacters(kindText) + QLatin1Char('\t') + QString::number(code)
        + QLatin1Char('\t') + withoutControlCharacters(shown);
    return truncatedUtf8(line.toUtf8(), MaxEntryBytes);
}

void FaxLog::faxLogSessionResult(int code, const QString &text)
{
    // The title is shortened on its own, before the limit on the whole entry applies. A title of
    // 2000 bytes becomes at most 500, the kind around it at most 511, and 512 of the 1023 bytes
    // remain for the tabs, the code and the text.
    const QString title = QString::fromUtf8(truncatedUtf8(m_job.documentName.toUtf8(), MaxTitleBytes));
    faxLogString(entry(Kind::Document, QStringLiteral("Document '%1'").arg(title), code, text));
}

void FaxLog::faxLogConnectionResult(int code, const QString &text)
{
    faxLogString(entry(Kind::Connection, QStringLiteral("Connection"), code, text));
}

void FaxLog::faxLogPageResult(int pageIndex, int code, const QString &text)
{
    faxLogString(entry(Kind::Page, QStringLiteral("Page %1").arg(pageIndex + 1), code, text));
}

QByteArray FaxLog::formatLine(const QDateTime &time, const QByteArray &entry) const
{
    const qint64 milliseconds = time.toMSecsSinceEpoch();
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    // localtime_r is not required to read the time zone setting itself, hence the tzset before it.
    struct tm local {};
    ::tzset();
    ::localtime_r(&seconds, &local);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(milliseconds % 1000));

    // Job and user are read as single words by the application, which splits lines at blanks.
    QByteArray line(stamp);
    // An empty number still leaves its two tabs, so the fields after it keep their positions.
    line += "\tJob " + asOneWord(m_job.jobID).toUtf8() + '\t' + asOneWord(m_job.uidName).toUtf8() + '\t'
        + m_number.toUtf8() + '\t' + entry + '\n';
    return line;
}

void FaxLog::faxLogString(const QByteArray &entry) const
{
    // The time is taken before waiting for the lock, so it tells when the event happened. Lines of
    // different backends can therefore stand slightly out of time order.
    const QByteArray line = formatLine(Clock::current()->now(), entry);
    const BackendFiles::FileDescriptor log = openFaxLog();
    if (!log.isValid())
        return;
    const char *data = line.constData();
    qsizetype left = line.size();
    // write may accept only part of the line. The lock is still held while the rest follows, so no
    // other backend's line lands in between.
    while (left > 0) {
        const ssize_t written = ::write(log.get(), data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            StatusLines::write(QByteArray("ERROR: error writing log file: ") + QByteArray::number(errno));
            return;
        }
        data += written;
        left -= written;
    }
}

BackendFiles::FileDescriptor FaxLog::openFaxLog()
{
    const QByteArray path = QFile::encodeName(logPath());
    const QByteArray previous = QFile::encodeName(previousLogPath());
    auto failed = [](int error) {
        StatusLines::write(QByteArray("ERROR: error opening log file: ") + QByteArray::number(error));
        return BackendFiles::FileDescriptor();
    };
    // Another backend may rotate the log between our open and our lock; then the
    // name leads to a new file and we open again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link under the log's name, and O_NONBLOCK keeps the open
        // from hanging on a FIFO. O_CLOEXEC keeps the descriptor, and the lock tied to it, out of
        // programs the backend starts.
        BackendFiles::FileDescriptor log(
            ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, LogMode));
        if (!log.isValid())
            return failed(errno);
        while (::flock(log.get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                return failed(errno);
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(log.get(), &opened) != 0)
            return failed(errno);
        if (!S_ISREG(opened.st_mode))
            return failed(EINVAL);
        // This must come after the lock is held. If another backend renamed the file while we
        // waited, our descriptor leads to the previous log while the name leads to a new file or
        // to none.
        if (::lstat(path.constData(), &named) != 0 || !sameFile(opened, named))
            continue;
        // The rename replaces an older previous log, so one old generation is kept. The next round
        // then creates a fresh file through O_CREAT. A file of exactly 1048576 bytes is not yet
        // rotated.
        if (opened.st_size > RotationSize) {
            if (::rename(path.constData(), previous.constData()) != 0)
                return failed(errno);
            continue;
        }
        // Readable by every user's application, whatever the umask.
        if (opened.st_uid == ::geteuid() && (opened.st_mode & 07777) != LogMode)
            ::fchmod(log.get(), LogMode);
        ::fcntl(log.get(), F_SETFL, ::fcntl(log.get(), F_GETFL) & ~O_NONBLOCK);
        return log;
    }
    return failed(EAGAIN);
}
