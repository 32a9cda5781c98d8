#pragma once

#include <QDBusContext>
#include <QObject>

class QVXApplicationActions;
class QVXScriptingTarget;
class QVXServices;

// The object the application registers on the session bus: org.freedesktop.Application
// for the desktop and later starts of the program, the scripting commands and the
// Services. Its adaptors answer refusals as D-Bus errors through the object's call context.
class QVXApplicationObject : public QObject, public QDBusContext
{
    Q_OBJECT

public:
    // `actions`, `scripting` and `services` must outlive the object.
    QVXApplicationObject(QVXApplicationActions &actions, const QVXScriptingTarget &scripting, QVXServices &services,
                         QObject *parent = nullptr);
};
