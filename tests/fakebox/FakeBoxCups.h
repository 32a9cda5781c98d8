#pragma once

#include "Platform/Result.h"

#include <QString>
#include <QStringList>

#include <memory>

class FakeBoxNetwork;
class PrivateCupsd;

// The demo's printing system: a private cupsd (tests/support's) with the fax
// backend, its conversion filter and the printer description as built, so a fax
// printed in the demo reaches the simulated box and the machine's own printers
// stay untouched. Needs root, as the backend does.
namespace FakeBoxCups {

struct Started
{
    std::unique_ptr<PrivateCupsd> cups;
    // CUPS_SERVER=<its socket>, for the application's environment.
    QString environmentEntry;
};

// `root` is the system root the backend's jobs and the application see (their
// PARLOVO_ROOT): the printer description and the shared fax folder are put there.
// `boxEnvironment` is what the backend needs to reach the boxes (host table, ports).
Result<Started> start(const QString &root, const QStringList &boxEnvironment);

} // namespace FakeBoxCups
