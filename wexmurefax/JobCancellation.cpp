/*
 * Counts SIGTERMs and acts on them inside the handler: the first calls the interrupt hook, a later
 * one deletes the work folder and exits. The run itself polls isCancelled() and publishes its
 * folder through setWorkFolder(). removeWorkFolder() serves both the handler and normal cleanup,
 * which is why it builds its paths in stack buffers and calls nothing that allocates.
 */
#include "wexmurefax/JobCancellation.h"

#include "wexmurefax/JobWorkFolder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace JobCancellation {
namespace {

std::atomic<int> signalsSeen{0};
std::atomic<bool> folderSet{false};
void (*interruptCall)() = nullptr;
char folderPath[PATH_MAX];
// An atomic built on a lock could hang the handler if the interrupted thread held that lock.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void writeLine(const char *line)
{
    const size_t length = std::strlen(line);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, length);
}

// folder + "/" + name into `buffer`; false when it does not fit.
bool joinPath(char *buffer, size_t size, const char *folder, const char *name)
{
    const size_t folderLength = std::strlen(folder);
    const size_t nameLength = std::strlen(name);
    if (folderLength + 1 + nameLength + 1 > size)
        return false;
    std::memcpy(buffer, folder, folderLength);
    buffer[folderLength] = '/';
    std::memcpy(buffer + folderLength + 1, name, nameLength + 1);
    return true;
}

// page0001, page0002, ... up to the first that is missing.
void removePageFiles(const char *folder)
{
    char path[PATH_MAX];
    // sizeof counts the prefix's terminating null, so "page" gives 5 + 4 = 9 bytes: four letters,
    // four digits and the null.
    char page[sizeof JobWorkFolder::PagePrefix + 4];
    std::memcpy(page, JobWorkFolder::PagePrefix, sizeof JobWorkFolder::PagePrefix - 1);
    // The digits are set by hand because snprintf is not async-signal-safe; 123 becomes '0', '1',
    // '2', '3'.
    for (int number = 1; number <= 9999; ++number) {
        char *digits = page + sizeof JobWorkFolder::PagePrefix - 1;
        digits[0] = static_cast<char>('0' + number / 1000);
        digits[1] = static_cast<char>('0' + number / 100 % 10);
        digits[2] = static_cast<char>('0' + number / 10 % 10);
        digits[3] = static_cast<char>('0' + number % 10);
        digits[4] = '\0';
        // Only a missing page ends the loop; a page that cannot be deleted for another reason is
        // passed over.
        if (!joinPath(path, sizeof path, folder, page) || (::unlink(path) != 0 && errno == ENOENT))
            break;
    }
}

void onSignal(int)
{
    // The interrupted code may be about to read errno, which the handler's own calls can change.
    const int saved = errno;
    handleSignal();
    errno = saved;
}

} // namespace

void install(void (*interrupt)())
{
    // Set before the handler is installed, so that even an immediate signal finds it.
    interruptCall = interrupt;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

bool isCancelled() { return signalsSeen.load() > 0; }

void setWorkFolder(const QByteArray &folder)
{
    // The flag is down while the buffer changes, so the handler never uses a half-copied path. A
    // path that does not fit leaves it down, and the second signal then exits without deleting
    // anything.
    folderSet = false;
    if (folder.size() >= PATH_MAX)
        return;
    std::memcpy(folderPath, folder.constData(), static_cast<size_t>(folder.size()));
    folderPath[folder.size()] = '\0';
    folderSet = true;
}

void clearWorkFolder() { folderSet = false; }

// rmdir takes only empty folders, so files go before their folder and the inner folder before the
// outer one. A file under any other name keeps its folder in place.
void removeWorkFolder(const char *folder)
{
    char path[PATH_MAX];
    char convert[PATH_MAX];
    if (joinPath(convert, sizeof convert, folder, JobWorkFolder::ConvertName)) {
        for (const char *name : {JobWorkFolder::InputName, JobWorkFolder::JoinedName}) {
            if (joinPath(path, sizeof path, convert, name))
                ::unlink(path);
        }
        removePageFiles(convert);
        ::rmdir(convert);
    }
    for (const char *name : {JobWorkFolder::JobDataName, JobWorkFolder::DocumentName, JobWorkFolder::SendName}) {
        if (joinPath(path, sizeof path, folder, name))
            ::unlink(path);
    }
    ::rmdir(folder);
}

void handleSignal()
{
    // fetch_add returns the count before the addition, so exactly one signal sees 0.
    if (signalsSeen.fetch_add(1) == 0) {
        writeLine("DEBUG: wexmurefax: job is cancelled\n");
        if (interruptCall)
            interruptCall();
        return;
    }
    writeLine("DEBUG: wexmurefax: job is cancelled second time\n");
    if (folderSet.load())
        removeWorkFolder(folderPath);
    ::_exit(1);
}

void reset()
{
    signalsSeen = 0;
}

} // namespace JobCancellation
