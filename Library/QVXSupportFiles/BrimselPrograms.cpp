/*
 * Runs one program without a shell, collects its two output streams and reports how it ended. Two
 * pipes are made, the child is spawned on them, and a poll loop empties both until each reaches
 * its end; then the child is reaped. A failure before or during the spawn leaves `started` false
 * with the reason, and later outcomes are told by `status`.
 */
#include "Library/QVXSupportFiles/BrimselPrograms.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace BrimselPrograms {
namespace {

using Clock = std::chrono::steady_clock;

// Owns both ends, so an early return closes what has been opened so far; -1 marks an end that is
// not open or already closed.
struct Pipe
{
    int read = -1;
    int write = -1;
    ~Pipe()
    {
        for (int fd : {read, write})
            if (fd >= 0)
                ::close(fd);
    }
};

} // namespace

BrimselProgramRun run(const QString &program, const QStringList &arguments, qsizetype mostOutputBytes,
                      std::chrono::milliseconds mostTime)
{
    BrimselProgramRun result;
    Pipe output;
    Pipe errors;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        result.whyNotStarted = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    output.read = ends[0];
    output.write = ends[1];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        result.whyNotStarted = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    errors.read = ends[0];
    errors.write = ends[1];

    const QByteArray path = QFile::encodeName(program);
    QList<QByteArray> words{path};
    for (const QString &argument : arguments)
        words.append(argument.toUtf8());
    std::vector<char *> argv;
    // argv points into `words`, which therefore must stay unchanged until the spawn is done.
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    char searchPath[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char language[] = "LANG=C.UTF-8";
    // Replaces the tool's own environment entirely; the child sees just these two variables.
    char *environment[] = {searchPath, language, nullptr};

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The pipes are close-on-exec, but dup2's copies are not, so the child keeps only its standard
    // streams.
    posix_spawn_file_actions_adddup2(&files, output.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, errors.write, STDERR_FILENO);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, path.constData(), &files, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns its error number rather than setting errno.
    if (spawned != 0) {
        result.whyNotStarted = QString::fromLocal8Bit(std::strerror(spawned));
        return result;
    }
    // The parent's write ends are closed next: while one stayed open, its pipe would never report
    // an end and the loop below would not finish.
    result.started = true;
    ::close(std::exchange(output.write, -1));
    ::close(std::exchange(errors.write, -1));

    // Read both to their ends; what goes beyond the limit is read and dropped, so the program never blocks.
    const Clock::time_point deadline = Clock::now() + mostTime;
    bool killed = false;
    pollfd entries[2] = {{output.read, POLLIN, 0}, {errors.read, POLLIN, 0}};
    QByteArray *into[2] = {&result.output, &result.errorOutput};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 && !killed) {
            ::kill(child, SIGKILL);
            killed = true;
        }
        // After the kill `left` is no longer positive, and a negative timeout would make poll wait
        // without limit, hence the fixed second.
        if (::poll(entries, 2, killed ? 1000 : int(left.count())) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (entries[i].fd < 0 || !(entries[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::read(entries[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                // With a limit of 100 and 90 bytes held, a read of 64 adds 10; from then on the
                // room is 0 and nothing more is added.
                const qsizetype room = mostOutputBytes - into[i]->size();
                into[i]->append(buffer, std::min<qsizetype>(room, got));
            } else if (got == 0 || errno != EINTR) {
                // poll ignores an entry whose descriptor is -1; the Pipe still closes the real
                // one.
                entries[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal is reported as a shell would do it: SIGKILL after the time limit
    // gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace BrimselPrograms
