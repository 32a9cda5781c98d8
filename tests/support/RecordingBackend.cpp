// A CUPS backend for tests that records what CUPS hands it: the job data as
// <folder>/job-<id>.data and the arguments and device URI, one per line, as
// <folder>/job-<id>.args, where <folder> is PARLOVO_TEST_BACKEND_FOLDER.
// Without arguments it lists one device.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

bool copyAll(int from, int to)
{
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(to, buffer + done, static_cast<size_t>(got - done));
            if (written <= 0)
                return false;
            done += written;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 1) {
        std::printf("direct parlovo-test \"parlovo Test\" \"parlovo Test backend\"\n");
        return 0;
    }
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return 1;
    }
    const char *folder = std::getenv("PARLOVO_TEST_BACKEND_FOLDER");
    if (!folder)
        return 1;
    const std::string base = std::string(folder) + "/job-" + argv[1];

    std::string arguments;
    for (int i = 0; i < argc; ++i)
        arguments += std::string(argv[i]) + "\n";
    const char *uri = std::getenv("DEVICE_URI");
    arguments += std::string("DEVICE_URI=") + (uri ? uri : "") + "\n";
    const int argumentsFile = ::open((base + ".args").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (argumentsFile < 0 || ::write(argumentsFile, arguments.data(), arguments.size()) != ssize_t(arguments.size()))
        return 1;
    ::close(argumentsFile);

    const int input = argc == 7 ? ::open(argv[6], O_RDONLY) : STDIN_FILENO;
    const int data = ::open((base + ".data.part").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (input < 0 || data < 0 || !copyAll(input, data) || ::close(data) != 0)
        return 1;
    // Whole once it has its final name.
    return std::rename((base + ".data.part").c_str(), (base + ".data").c_str()) == 0 ? 0 : 1;
}
