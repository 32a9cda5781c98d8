#pragma once

#include "Library/QVXSupportFiles/QVXCupsDebugLoggingKey.h"

#include <QString>

// The settings the application registers and reacts to (QVXEnableCallMonitor and
// QVXCallMonitorErrored are the call monitor's, QVXFirstRun the data manager's).
inline const QString QVXFritzHostNameKey = QStringLiteral("QVXFritzHostName");
inline const QString QVXMonitorInboundCallsKey = QStringLiteral("QVXMonitorInboundCalls");
inline const QString QVXMonitorOutboundCallsKey = QStringLiteral("QVXMonitorOutboundCalls");
inline const QString QVXUseDesktopNotificationsKey = QStringLiteral("QVXUseDesktopNotifications");
inline const QString FritzUIWindowWasOpenKey = QStringLiteral("FritzUIWindowWasOpen");
inline const QString ShowGlobalMenuKey = QStringLiteral("showGlobalMenu");
inline const QString HideDockIconKey = QStringLiteral("hideDockIcon");
// Own numbers whose incoming calls are not shown, and extensions whose outgoing ones are not.
inline const QString QVXMSNNotMonitoredKey = QStringLiteral("QVXMSNNotMonitored");
inline const QString QVXExtensionsNotMonitoredKey = QStringLiteral("QVXExtensionsNotMonitored");
inline const QString QVXFritzMonitorNoFadingKey = QStringLiteral("de.talvoren.QVXFritzMonitor.noFading");
// The box type the user last confirmed the passwords for.
inline const QString FritzFirmwareKey = QStringLiteral("fritzFirmware");
// Software updates come from the package manager; the keys are registered and never read.
inline const QString SUCheckAtStartupKey = QStringLiteral("SUCheckAtStartup");
inline const QString SUScheduledCheckIntervalKey = QStringLiteral("SUScheduledCheckInterval");
