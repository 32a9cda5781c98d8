#pragma once

#include "Parlovo/App/QVXLaunchRequest.h"
#include "Platform/ApplicationBus.h"

#include <QObject>

#include <chrono>

// One program per session: the first owns the bus name and serves
// org.freedesktop.Application on the application's object; a later one hands
// its request to it and ends. The bus gives the name to one process only, so of
// two started at once one serves and the other hands over.
namespace QVXSingleInstance {

enum class Role {
    Primary,   // owns the name; `object` serves on the bus
    Secondary, // another process owns the name
    Alone,     // no session bus (logged once): the program serves only its own request
};

// Registers `object` (with its adaptors) at the application's path, then asks for
// the name without queueing. Calls are delivered once the event loop runs.
Role claim(QObject *object);

// Hands the request to the process that owns the name: Open with the URLs,
// ActivateAction for each action, Activate when there is neither.
VoidResult handOver(const QVXLaunchRequest &request, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace QVXSingleInstance
