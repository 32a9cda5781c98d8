/*
 * Moves signal handling out of the handler and into the event loop. The handler writes to one end
 * of a socket pair, and a notifier watching the other end quits the application.
 */
#include "Platform/QuitOnSignals.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = {-1, -1};

// Only async-signal-safe calls here.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signalSockets[1], &byte, 1);
}

} // namespace

namespace QuitOnSignals {

void install()
{
    QCoreApplication *application = QCoreApplication::instance();
    // The first socket doubles as the installed mark, so a second call changes nothing.
    if (!application || signalSockets[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        Log::error(QStringLiteral("QuitOnSignals"), QStringLiteral("no socket pair for signals: %1").arg(qt_error_string(errno)));
        return;
    }
    auto *notifier = new QSocketNotifier(signalSockets[0], QSocketNotifier::Read, application);
    QObject::connect(notifier, &QSocketNotifier::activated, application, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(signalSockets[0], &byte, 1);
        QCoreApplication::quit();
    });
    // The handlers go in last, when the sockets they write to exist; if the pair could not be
    // made, the signals keep their earlier effect.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace QuitOnSignals
