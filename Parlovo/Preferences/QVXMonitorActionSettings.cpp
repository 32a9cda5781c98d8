/*
 * Translates between the stored dictionary of call scripts, keyed by script path, and the
 * QVXMonitorAction records that a page edits. Reading goes from the dictionary through actions()
 * to one record per path; writing goes through save(), which reads the dictionary afresh and
 * merges one record into it with entry(). Filter flags and lists that are off or empty are left
 * out of an entry, so a missing key and an off value read back the same. migrate() has to run
 * before actions(), which looks at the new extensions key only.
 */
#include "Parlovo/Preferences/QVXMonitorActionSettings.h"

#include "Parlovo/Preferences/QVXSettingsBinding.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Platform/UserDefaults.h"

#include <QFileInfo>

namespace {

// Drops empty texts and repeats, keeping the first of each: "1", "", "2", "1" becomes "1", "2". A
// missing value gives an empty list.
QStringList texts(const QVariant &value)
{
    QStringList values;
    for (const QVariant &each : value.toList()) {
        const QString text = each.toString();
        if (!text.isEmpty() && !values.contains(text))
            values.append(text);
    }
    return values;
}

void setFlag(QVariantMap &entry, const QString &key, bool set)
{
    if (set)
        entry.insert(key, true);
    else
        entry.remove(key);
}

void setList(QVariantMap &entry, const QString &key, const QStringList &values)
{
    if (values.isEmpty())
        entry.remove(key);
    else
        entry.insert(key, values);
}

} // namespace

namespace QVXMonitorActionSettings {

bool migrate(UserDefaults &defaults)
{
    QVariantMap settings = defaults.dictionaryValue(QVXMonitorActionsKey);
    bool migrated = false;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        QVariantMap entry = it.value().toMap();
        if (!entry.contains(OldExtensionsIgnoredKey))
            continue;
        QStringList extensions = texts(entry.value(QVXMonitorActionExtensionsIgnored));
        // take() removes the old key as it reads it, so a second run skips this entry. With "1"
        // stored under the new key and "1", "2" under the old one, the result is "1", "2".
        for (const QString &old : texts(entry.take(OldExtensionsIgnoredKey))) {
            if (!extensions.contains(old))
                extensions.append(old);
        }
        setList(entry, QVXMonitorActionExtensionsIgnored, extensions);
        it.value() = entry;
        migrated = true;
    }
    // Stored only when an entry was changed, so calling this on each rebuild does not set off
    // further changes.
    if (migrated)
        QVXSettingsBinding::store(defaults, QVXMonitorActionsKey, settings);
    return migrated;
}

QList<QVXMonitorAction> actions(const QStringList &paths, const QVariantMap &settings)
{
    QList<QVXMonitorAction> actions;
    for (const QString &path : paths) {
        const QVariantMap entry = settings.value(path).toMap();
        QVXMonitorAction action;
        action.path = path;
        action.actionName = QFileInfo(path).completeBaseName();
        action.enabled = UserDefaults::boolFromValue(entry.value(QVXMonitorActionEnabledKey));
        action.ignoreInbound = UserDefaults::boolFromValue(entry.value(QVXMonitorActionIgnoreInboundKey));
        action.ignoreOutbound = UserDefaults::boolFromValue(entry.value(QVXMonitorActionIgnoreOutboundKey));
        action.msnsIgnored = texts(entry.value(QVXMonitorActionMSNIgnored));
        action.extensionsIgnored = texts(entry.value(QVXMonitorActionExtensionsIgnored));
        actions.append(action);
    }
    return actions;
}

QVariantMap entry(const QVariantMap &stored, const QVXMonitorAction &action)
{
    QVariantMap entry = stored;
    entry.insert(QVXMonitorActionEnabledKey, action.enabled);
    setFlag(entry, QVXMonitorActionIgnoreInboundKey, action.ignoreInbound);
    setFlag(entry, QVXMonitorActionIgnoreOutboundKey, action.ignoreOutbound);
    setList(entry, QVXMonitorActionMSNIgnored, action.msnsIgnored);
    setList(entry, QVXMonitorActionExtensionsIgnored, action.extensionsIgnored);
    return entry;
}

void save(UserDefaults &defaults, const QVXMonitorAction &action)
{
    QVariantMap settings = defaults.dictionaryValue(QVXMonitorActionsKey);
    settings.insert(action.path, entry(settings.value(action.path).toMap(), action));
    QVXSettingsBinding::store(defaults, QVXMonitorActionsKey, settings);
}

} // namespace QVXMonitorActionSettings
