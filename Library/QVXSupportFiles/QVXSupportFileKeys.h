#pragma once

#include <QString>

// The keys of the parameters a support file is collected from
// (QVXSupportFileProgress::runSupportFileProgressWithParameters).
inline const QString QVXSupportFileNameKey = QStringLiteral("QVXSupportFileName");       // the archive's name
inline const QString QVXGenericFilesKey = QStringLiteral("QVXGenericFiles");             // resource names or absolute paths
inline const QString QVXCommandsKey = QStringLiteral("QVXCommands");                     // dictionaries:
inline const QString QVXCommandKey = QStringLiteral("QVXCommand");                       //   the program's path
inline const QString QVXArgumentsKey = QStringLiteral("QVXArguments");                   //   its arguments
inline const QString QVXOutputNameKey = QStringLiteral("QVXOutputName");                 //   the entry of its output
inline const QString QVXPrivilegedKey = QStringLiteral("QVXPrivileged");                 //   YES: run by Brimsel, as root
inline const QString QVXSystemPreferencesKey = QStringLiteral("QVXSystemPreferences");   // files of the host-defaults folder
inline const QString QVXUserPreferencesKey = QStringLiteral("QVXUserPreferences");       // the user's settings domains
inline const QString QVXUnixLogsKey = QStringLiteral("QVXUnixLogs");                     // "cups", "system.log"
inline const QString QVXSystemCrashlogsKey = QStringLiteral("QVXSystemCrashlogs");       // program names
inline const QString QVXUserCrashlogsKey = QStringLiteral("QVXUserCrashlogs");           // program names
inline const QString QVXHangLogsKey = QStringLiteral("QVXHangLogs");                     // program names
inline const QString QVXConsoleLogKey = QStringLiteral("QVXConsoleLog");                 // YES: this user's parlovo lines

// The names Linux gives the Unix logs the parameters name.
inline const QString QVXCupsLogsName = QStringLiteral("cups");
inline const QString QVXSystemLogName = QStringLiteral("system.log");
