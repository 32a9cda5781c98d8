#pragma once

#include "Library/TalvorenTools/HostDefaults/QVXHostPreferences.h"
#include "Platform/ObserverList.h"
#include "Platform/Subscription.h"

#include <QObject>

// A key-value view of another program's preferences for every user of this host
// (see QVXHostPreferences.h), with registered fallbacks. Observers of a key hear
// of changes made here and by other processes: the domain's folder is watched,
// and applicationDidBecomeActive() reads it again as well.
// A write that fails is reported to the caller and changes nothing.
// Main thread only.
class QVXHostDefaults : public QObject
{
    Q_OBJECT

public:
    explicit QVXHostDefaults(const QString &applicationID, QObject *parent = nullptr);
    ~QVXHostDefaults() override;

    const QString &applicationID() const { return m_applicationID; }

    void registerDefaults(const QVariantMap &defaults);

    // The stored value, else the registered fallback, else an invalid QVariant.
    QVariant objectForKey(const QString &key) const;
    QVariant valueForKey(const QString &key) const { return objectForKey(key); }

    // An invalid or null value removes the key. Writing the value the key
    // already has does nothing.
    VoidResult setObject(const QVariant &value, const QString &key);
    VoidResult setValue(const QVariant &value, const QString &key) { return setObject(value, key); }
    VoidResult removeObjectForKey(const QString &key);

    // Reads the domain again and announces what changed meanwhile.
    void applicationDidBecomeActive();

    enum class Observe { NewValues, InitialAndNewValues };
    using Observer = std::function<void(const QVariant &newValue, const QVariant &oldValue)>;
    // Calls `observer` on this thread each time the key's value (as objectForKey
    // gives it) changes, and at once with InitialAndNewValues.
    Subscription observe(const QString &key, Observer observer, Observe when = Observe::NewValues);

private:
    struct Change
    {
        QString key;
        QVariant newValue;
        QVariant oldValue;
    };

    void folderChanged(const QString &path);
    void reload();
    void watchFolder();

    QString m_applicationID;
    QVariantMap m_defaults;
    QVariantMap m_stored;
    ObserverList<Change> m_observers;
};
