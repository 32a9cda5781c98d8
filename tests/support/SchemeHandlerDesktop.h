#pragma once

#include "tests/support/TemporaryEnvironment.h"

#include <QString>
#include <QStringList>

// A desktop of the test's own for opening addresses: XDG folders in the
// environment's temporary folder (none of the system's), with a recording
// program registered as the default handler of `scheme` URLs through
// mimeapps.list, as `gio open` and xdg-open find it.
class SchemeHandlerDesktop
{
public:
    SchemeHandlerDesktop(TemporaryEnvironment &environment, const QString &scheme);

    // The URLs the handler was started with, one per start.
    QStringList handled() const;
    // Waits until the handler was started `count` times.
    bool waitForHandled(int count) const;

private:
    QString m_record;
};
