#pragma once

#include "Platform/Result.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>

// The application's id: its name on the session bus, where the running parlovo
// serves org.freedesktop.Application (the desktop, a second start of the program
// and the dial helpers hand it URLs and actions there), and its desktop entry's name.
inline const QString QVXApplicationBusName = QStringLiteral("de.wexmure.parlovoSuite");

namespace ApplicationBus {

// The id in force: PARLOVO_APPLICATION_ID when it is a well-formed bus name (a
// program of its own beside the user's, as the demo runs), else QVXApplicationBusName.
QString applicationId();
// Its object: the id with "/" for ".", as org.freedesktop.Application has it.
QString objectPath();

// Whether the session bus is reachable and a running parlovo owns the name.
bool hasOwner();

// What the desktop hands on to the window that comes forward (focus-stealing prevention).
QVariantMap platformData();

// Calls `member` of org.freedesktop.Application on the running parlovo and waits for its answer.
VoidResult call(const QString &member, const QVariantList &arguments,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace ApplicationBus
