/*
 * Duplicates a print job on its way through the filter chain. run checks the argument count, picks
 * the input, builds a file name from user, job, title and time, and opens the file; copy then
 * hands each block first to that file and then to the output. Progress and failures go to standard
 * error as DEBUG lines. A failure after the argument check gives exit status 1.
 */
#include "Pendrix/SentFaxCopy.h"

#include "Platform/Clock.h"
#include "Platform/Paths.h"
#include "wexmurefax/BackendFiles.h"
#include "wexmurefax/FaxRecordText.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace SentFaxCopy {
namespace {

constexpr int BlockSize = 8192;

// A DEBUG line for CUPS; control characters from the job could otherwise start
// status lines (ATTR:, PPD:) of their own.
void debug(const QString &text)
{
    std::fprintf(stderr, "DEBUG: Pendrix: %s\n", FaxRecordText::controlCharactersAsBlanks(text).toUtf8().constData());
}

// A "/" left in place would be taken as a folder separator when the file is opened: the title
// "a/b" becomes "a_b".
QString fileNameField(const QString &text)
{
    QString field = FaxRecordText::controlCharactersAsBlanks(text);
    field.replace(QLatin1Char('/'), QLatin1Char('_'));
    return field;
}

// The sign is printed apart from the magnitude because dividing a negative offset would put a
// minus into both fields: -210 minutes gives magnitude 210, then 3 and 30, shown as "-0330".
QString dateDescription(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    const int offsetMinutes = local.offsetFromUtc() / 60;
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss "))
        + QString::asprintf("%c%02d%02d", offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

// One write may take only part of the bytes, so the loop moves on by what was accepted. A count of
// zero succeeds without writing.
bool writeAll(int fd, const char *bytes, ssize_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, static_cast<size_t>(count));
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too; retrying it could loop forever.
        if (written <= 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

// Copies `input` to its end into every valid target; false at the first error.
bool copy(int input, int file, int output)
{
    char block[BlockSize];
    for (;;) {
        const ssize_t count = ::read(input, block, sizeof block);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            debug(QStringLiteral("reading the job failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        if (count == 0)
            return true;
        // The file comes first, so a block that cannot be saved is not passed on either. A
        // negative descriptor leaves the file out.
        if (file >= 0 && !writeAll(file, block, count)) {
            debug(QStringLiteral("writing the copy failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        if (!writeAll(output, block, count)) {
            debug(QStringLiteral("passing the job on failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
}

} // namespace

QString outputFolder()
{
    // Either variable alone is enough to find the data folder; an empty one counts as unset.
    const bool noHome = qEnvironmentVariableIsEmpty("XDG_DATA_HOME") && qEnvironmentVariableIsEmpty("HOME");
    const QString base = noHome ? Paths::temporaryFolder() + QStringLiteral("/parlovo Suite")
                                : Paths::applicationSupportFolder();
    return base + QStringLiteral("/Sent Faxes");
}

QString outputFileName(const QString &user, const QString &jobID, const QString &title, const QDateTime &now)
{
    const QString head = fileNameField(user) + QStringLiteral("_Job_") + fileNameField(jobID) + QLatin1Char('_');
    const QString tail = QStringLiteral(" - ") + dateDescription(now) + QStringLiteral(".pdf");
    // Counted in UTF-8 bytes, not characters. User "anna" and job "42" give a head of 12 bytes and
    // the tail takes 32, which leaves 255 - 12 - 32 = 211 for the title. Exactly 0 still yields a
    // name, with an empty title.
    const qsizetype room = MaxFileNameBytes - head.toUtf8().size() - tail.toUtf8().size();
    if (room < 0)
        return {};
    return head + QString::fromUtf8(FaxRecordText::truncatedUtf8(fileNameField(title).toUtf8(), room)) + tail;
}

int run(int argc, const char *const *argv, int input, int output)
{
    debug(QStringLiteral("Started the Pendrix"));
    for (int i = 0; i < argc; ++i)
        debug(QStringLiteral("argv[%1]: %2").arg(i).arg(QFile::decodeName(argv[i])));
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    // The count includes the program name: 6 means no file argument, 7 means argv[6] names the
    // file.
    if (argc != 6 && argc != 7)
        return 0;
    // The first filter of a chain is given CUPS's spool file by name, the others read standard input.
    BackendFiles::FileDescriptor named;
    if (argc == 7) {
        named = BackendFiles::FileDescriptor(::open(argv[6], O_RDONLY | O_CLOEXEC));
        if (!named.isValid()) {
            debug(QStringLiteral("cannot open %1: %2").arg(QFile::decodeName(argv[6]), QString::fromLocal8Bit(std::strerror(errno))));
            return 1;
        }
        input = named.get();
    }

    debug(QStringLiteral("entering if clause"));
    const QString folder = outputFolder();
    debug(QStringLiteral("path: %1").arg(folder));
    const QString name = outputFileName(QFile::decodeName(argv[2]), QFile::decodeName(argv[1]),
                                        QFile::decodeName(argv[3]), Clock::current()->now());
    if (name.isEmpty()) {
        debug(QStringLiteral("user and job leave no room for a file name"));
        return 1;
    }
    const QString path = folder + QLatin1Char('/') + name;
    debug(QStringLiteral("fileName: %1").arg(path));
    debug(QStringLiteral("outputFileName: %1").arg(path));

    // A link in the file's place is refused, an existing file of the same name is emptied, and a
    // new one is open to its owner only. A missing folder makes this fail.
    const int file = ::open(QFile::encodeName(path).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
        debug(QStringLiteral("cannot open the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return 1;
    }
    debug(QStringLiteral("file opened successfully"));
    debug(QStringLiteral("entering the while loop"));
    const bool copied = copy(input, file, output);
    debug(QStringLiteral("closing the file"));
    // Closed even after a failed copy, and checked because some file systems report a write error
    // only here.
    const bool closed = ::close(file) == 0;
    return copied && closed ? 0 : 1;
}

} // namespace SentFaxCopy
