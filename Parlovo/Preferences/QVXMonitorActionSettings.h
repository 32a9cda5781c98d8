#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

class UserDefaults;

// One installed call script as the actions page shows it, with its entry of
// the setting QVXMonitorActions.
struct QVXMonitorAction
{
    QString path;
    QString actionName;        // the file name without its extension
    QString scriptDescription; // plain script files carry none
    bool enabled = false;
    bool ignoreInbound = false;
    bool ignoreOutbound = false;
    // Every value stored, also those of numbers and extensions the box does not list now.
    QStringList msnsIgnored;
    QStringList extensionsIgnored;

    bool operator==(const QVXMonitorAction &) const = default;
};

namespace QVXMonitorActionSettings {

// Where entries of older versions kept their ignored extensions.
inline const QString OldExtensionsIgnoredKey = QStringLiteral("QVXExtensionsNotMonitored");

// Entries that still hold the old key get its values under "extensionsIgnored"
// (with those already there), and the setting is stored again. True when any did.
bool migrate(UserDefaults &defaults);

// The actions of the scripts, in that order, from their entries (none: off, nothing ignored).
QList<QVXMonitorAction> actions(const QStringList &paths, const QVariantMap &settings);

// The action's entry: "isEnabled" always, the other four only when set or not
// empty; keys of the entry this page does not know are kept.
QVariantMap entry(const QVariantMap &stored, const QVXMonitorAction &action);
// Stores the action's entry; the entries of other scripts stay as they are.
void save(UserDefaults &defaults, const QVXMonitorAction &action);

} // namespace QVXMonitorActionSettings
