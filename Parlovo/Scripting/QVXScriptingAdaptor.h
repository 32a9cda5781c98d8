#pragma once

#include <QDBusAbstractAdaptor>
#include <QVariantMap>

#include "Parlovo/Scripting/QVXScriptingTarget.h"

inline const QString QVXScriptingInterface = QStringLiteral("de.wexmure.parlovoSuite.Scripting");

// The scripting commands on the session bus, on the application's object:
//   Call(s)        dials through the entry for numbers from outside
//   Log(s)         writes the text to the log
//   FritzBox a{sv} (read-only) host, boxType, firmware, serial
// D-Bus checks the argument: a number sent as anything but a string matches no
// method and is answered with an error, and nothing is dialled or logged.
class QVXScriptingAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "de.wexmure.parlovoSuite.Scripting")
    Q_PROPERTY(QVariantMap FritzBox READ fritzBox)

public:
    // `parent` is the object registered on the bus, a QDBusContext (for error
    // replies); `target` must outlive the adaptor.
    QVXScriptingAdaptor(QObject *parent, const QVXScriptingTarget &target);

    QVariantMap fritzBox() const;

public slots:
    void Call(const QString &number);
    void Log(const QString &text);

private:
    const QVXScriptingTarget &m_target;
};
