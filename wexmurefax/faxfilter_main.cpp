/*
 * Runs the conversion from standard input to standard output; SIGTERM requests a stop, and a
 * closed pipe surfaces as a write error.
 */
#include "wexmurefax/FaxConversionFilter.h"

#include <QCoreApplication>

#include <csignal>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, [](int) { FaxConversionFilter::requestStop(); });
    return FaxConversionFilter::run(argc, argv, STDIN_FILENO, STDOUT_FILENO);
}
