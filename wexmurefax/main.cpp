/*
 * Prepares the process before handing control to Backend::run: status output is unbuffered,
 * SIGPIPE is ignored and the cancellation callback is installed. The transmitter and probe live in
 * main, so they outlast the run.
 */
#include "wexmurefax/Backend.h"
#include "wexmurefax/BoxModelCapiProbe.h"
#include "wexmurefax/CapiFaxEngine.h"
#include "wexmurefax/FaxTransmitter.h"
#include "wexmurefax/JobCancellation.h"
#include "wexmurefax/StatusLines.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    std::signal(SIGPIPE, SIG_IGN);
    JobCancellation::install(interrupt_connections);
    QCoreApplication application(argc, argv);
    CapiFaxTransmitter transmitter;
    BoxModelCapiProbe probe;
    return Backend::run(argc, argv, transmitter, probe);
}
