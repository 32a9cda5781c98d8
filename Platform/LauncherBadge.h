#pragma once

#include <QString>

// The count on the application's launcher icon (docks and task bars that
// follow com.canonical.Unity.LauncherEntry): each change is an Update signal
// on the session bus naming the desktop entry, with "count" and
// "count-visible" (false at 0). Without a session bus it says so once in the
// log and sends nothing. Main thread only.
class LauncherBadge
{
public:
    // The desktop entry's file name without ".desktop", e.g. "de.wexmure.parlovoSuite".
    explicit LauncherBadge(QString desktopEntry);

    qint64 count() const { return m_count; }
    // Sends only when the count changes (the first call always sends).
    void setCount(qint64 count);

    // "application://<entry>.desktop"
    QString applicationUri() const;

    inline static const QString interfaceName = QStringLiteral("com.canonical.Unity.LauncherEntry");

private:
    QString m_desktopEntry;
    QString m_objectPath;
    qint64 m_count = 0;
    bool m_sent = false;
};
