#pragma once

#include "Platform/ObserverList.h"
#include "Platform/Result.h"
#include "Platform/Subscription.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// The application's settings domain.
inline const QString QVXParlovoSuiteDomain = QStringLiteral("de.wexmure.parlovoSuite");

// The settings of one domain: values the user stored, over registered defaults.
// Stored values live in "<folder>/<domain>.plist" (a property list read and
// written through QSettings, so concurrent writers merge key by key); every
// change is written through at once. Values must be property-list values.
//
// Safe from any thread. Observers of a key are called synchronously on the
// thread that changed it, after the change is stored and outside every lock,
// so they may read and set settings themselves; an observer that touches
// widgets hands itself to the main thread.
class UserDefaults
{
public:
    UserDefaults(QString domain, QString folder);
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // The application's domain in the user's configuration folder ($XDG_CONFIG_HOME).
    static std::shared_ptr<UserDefaults> standard();
    // Replaces what standard() answers; nullptr makes the next call open the
    // application's domain anew (tests that move $XDG_CONFIG_HOME use this).
    static void install(std::shared_ptr<UserDefaults> defaults);

    const QString &domain() const { return m_domain; }
    const QString &filePath() const { return m_path; }

    // Values that apply to keys the user has not stored; adds to or replaces earlier ones.
    void registerDefaults(const QVariantMap &defaults);

    // The stored value, else the registered one, else an invalid QVariant.
    QVariant value(const QString &key) const;
    bool hasStoredValue(const QString &key) const;

    // Typed reads. A number or "YES"/"true" text counts as a bool, a number's text as a
    // string, a numeric string as a number; anything else answers the empty value.
    QString stringValue(const QString &key) const;
    bool boolValue(const QString &key) const;
    qint64 integerValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    QVariantList arrayValue(const QString &key) const;
    QStringList stringArrayValue(const QString &key) const; // only when every element is a string
    QVariantMap dictionaryValue(const QString &key) const;
    QByteArray dataValue(const QString &key) const;
    // A value read as boolValue() reads it, for flags inside dictionaries and arrays.
    static bool boolFromValue(const QVariant &value);

    // Stores and writes the value; an invalid QVariant removes the key. Every call
    // notifies the key's observers, also when the value is unchanged. A value that is
    // no property-list value is refused; a failed write is reported, the value
    // still applies for this process.
    VoidResult setValue(const QString &key, const QVariant &value);
    // Removes the stored value; observers get the registered value (or an invalid one).
    VoidResult remove(const QString &key);

    enum class Observe { NewValues, InitialAndNewValues };
    using Observer = std::function<void(const QVariant &newValue)>;
    // Calls `observer` with the key's value after each change (and at once, on
    // this thread, with InitialAndNewValues).
    Subscription observe(const QString &key, Observer observer, Observe when = Observe::NewValues);

private:
    struct Change
    {
        QString key;
        QVariant value;
    };

    QVariant valueLocked(const QString &key) const;
    void load();
    VoidResult write(const QString &key, const QVariant &value);

    const QString m_domain;
    const QString m_path;
    mutable QMutex m_mutex;
    QVariantMap m_stored;
    QVariantMap m_registered;
    ObserverList<Change> m_observers;
};
