#include "Parlovo/Scripting/MonitorActionsDefaults.h"

#include "Parlovo/Scripting/MonitorActionsFolders.h"
#include "Parlovo/Scripting/MonitorActionsKeys.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QFile>

namespace MonitorActionsDefaults {
namespace {

const QString FirstRunKey = QStringLiteral("QVXFirstRun");
// Set once the user's folder has had its copy, so a deleted copy stays deleted
// even when a first run is counted again (the first session ended abnormally).
const QString DefaultScriptCopiedKey = QStringLiteral("QVXMonitorActionsDefaultScriptCopied");

VoidResult fileError(const QFile &file, const QString &what)
{
    return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                    QStringLiteral("%1 \"%2\": %3").arg(what, file.fileName(), file.errorString()));
}

VoidResult copyShippedScript(const QString &target)
{
    QFile shipped(ShippedScriptResource);
    if (!shipped.open(QIODevice::ReadOnly))
        return fileError(shipped, QStringLiteral("Cannot read the shipped script"));
    const QByteArray source = shipped.readAll();
    QFile copy(target);
    // NewOnly: a file that is there already, or comes meanwhile, stays as it is.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (copy.exists())
            return {};
        return fileError(copy, QStringLiteral("Cannot create"));
    }
    if (copy.write(source) != source.size() || !copy.flush()) {
        const VoidResult failed = fileError(copy, QStringLiteral("Cannot write"));
        copy.close();
        copy.remove();
        return failed;
    }
    return {};
}

} // namespace

QString defaultScriptUserPath() { return MonitorActionsFolders::userFolder() + QLatin1Char('/') + DefaultScriptName; }

QVariantMap defaultMonitorActions()
{
    return {{defaultScriptUserPath(), QVariantMap{{QVXMonitorActionEnabledKey, true}}}};
}

VoidResult copyDefaultScriptOnFirstRun(UserDefaults &settings)
{
    const bool firstRun = settings.boolValue(FirstRunKey) || !settings.hasStoredValue(QVXMonitorActionsKey);
    if (!firstRun || settings.boolValue(DefaultScriptCopiedKey))
        return {};
    if (const VoidResult folder = Paths::ensureFolder(MonitorActionsFolders::userFolder(), 0700); !folder.ok())
        return folder;
    if (const VoidResult copied = copyShippedScript(defaultScriptUserPath()); !copied.ok())
        return copied;
    return settings.setValue(DefaultScriptCopiedKey, true);
}

} // namespace MonitorActionsDefaults
