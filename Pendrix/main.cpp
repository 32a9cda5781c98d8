#include "Pendrix/SentFaxCopy.h"

#include <csignal>
#include <unistd.h>

int main(int argc, char **argv)
{
    // A next filter that ends early must show as a failed write, not kill us silently.
    std::signal(SIGPIPE, SIG_IGN);
    return SentFaxCopy::run(argc, argv, STDIN_FILENO, STDOUT_FILENO);
}
