/*
 * Keeps a copy of a preference domain in memory and tells observers which keys changed whenever
 * that copy is replaced. Setting and removing never touch m_stored directly: they write the file
 * and then call reload(), the path that folder changes and applicationDidBecomeActive() take as
 * well. A folder notice for a write made here therefore finds nothing new to announce, unless
 * another process has written too.
 */
#include "Library/TalvorenTools/HostDefaults/QVXHostDefaults.h"

#include "Library/TalvorenTools/FolderObserver/QVX_FolderObserver.h"
#include "Platform/Log.h"
#include "Platform/Paths.h"

#include <QSet>

QVXHostDefaults::QVXHostDefaults(const QString &applicationID, QObject *parent)
    : QObject(parent), m_applicationID(applicationID)
{
    // Watching starts before the first read, so that a change between the two can still lead to a
    // reload.
    watchFolder();
    reload();
}

QVXHostDefaults::~QVXHostDefaults()
{
    QVX_FolderObserver::defaultObserver().removeObservedFolderAtPath(Paths::hostDefaultsFolder(), this);
}

void QVXHostDefaults::registerDefaults(const QVariantMap &defaults)
{
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it)
        m_defaults.insert(it.key(), it.value());
}

QVariant QVXHostDefaults::objectForKey(const QString &key) const
{
    const auto stored = m_stored.constFind(key);
    if (stored != m_stored.constEnd())
        return *stored;
    return m_defaults.value(key);
}

VoidResult QVXHostDefaults::setObject(const QVariant &value, const QString &key)
{
    if (!value.isValid() || value.isNull())
        return removeObjectForKey(key);
    // This includes the registered fallback: setting a key to its fallback value while nothing is
    // stored writes nothing.
    const QVariant current = objectForKey(key);
    // Strictly: QVariant finds the text "1" equal to the number 1.
    if (current.typeId() == value.typeId() && current == value)
        return {};
    if (const VoidResult written = QVXHPSetValue(key, value, m_applicationID); !written.ok())
        return written;
    watchFolder();
    reload();
    return {};
}

VoidResult QVXHostDefaults::removeObjectForKey(const QString &key)
{
    if (!m_stored.contains(key))
        return {};
    if (const VoidResult removed = QVXHPSetValue(key, QVariant(), m_applicationID); !removed.ok())
        return removed;
    reload();
    return {};
}

void QVXHostDefaults::applicationDidBecomeActive()
{
    watchFolder();
    reload();
}

Subscription QVXHostDefaults::observe(const QString &key, Observer observer, Observe when)
{
    // Shared so that the list's callback and the immediate call below use the same observer
    // object.
    auto shared = std::make_shared<Observer>(std::move(observer));
    Subscription subscription = m_observers.add([key, shared](const Change &change) {
        if (change.key == key)
            (*shared)(change.newValue, change.oldValue);
    });
    if (when == Observe::InitialAndNewValues)
        (*shared)(objectForKey(key), QVariant());
    return subscription;
}

void QVXHostDefaults::folderChanged(const QString &)
{
    reload();
}

void QVXHostDefaults::reload()
{
    Result<QVariantMap> read = QVXHostPreferences::read(m_applicationID);
    if (!read.ok())
        Log::error(QStringLiteral("QVXHostDefaults"), read.error().localizedDescription());
    const QVariantMap previous = m_stored;
    // A failed read counts as an empty domain: the keys drop to their fallbacks, and observers
    // hear of it. The copy is replaced before anyone is notified, so an observer that asks for
    // other keys gets their new values too.
    m_stored = read.ok() ? *read : QVariantMap();

    QSet<QString> keys;
    for (auto it = previous.constBegin(); it != previous.constEnd(); ++it)
        keys.insert(it.key());
    for (auto it = m_stored.constBegin(); it != m_stored.constEnd(); ++it)
        keys.insert(it.key());
    // A set has no dependable order; sorting makes observers hear of several changes in key order.
    QStringList ordered(keys.cbegin(), keys.cend());
    ordered.sort();
    for (const QString &key : std::as_const(ordered)) {
        // Effective values are compared, fallbacks included. If a stored \"a\" is removed and the
        // fallback is \"a\" as well, nobody is notified.
        const QVariant old = previous.contains(key) ? previous.value(key) : m_defaults.value(key);
        const QVariant now = objectForKey(key);
        if (old.typeId() != now.typeId() || old != now)
            m_observers.notify({key, now, old});
    }
}

void QVXHostDefaults::watchFolder()
{
    // The folder may appear only with the first write, or be made anew.
    QVX_FolderObserver &observer = QVX_FolderObserver::defaultObserver();
    const QString folder = Paths::hostDefaultsFolder();
    // Called on each write and activation, so an existing observation must not be added twice.
    if (observer.observedFoldersAtPath(folder, this).isEmpty())
        observer.observeFolderAtPath(folder, this, &QVXHostDefaults::folderChanged);
}
