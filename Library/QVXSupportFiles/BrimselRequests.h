#pragma once

#include "Platform/Paths.h"

#include <QString>
#include <QStringList>

// The names Brimsel's callers put into its requests, and those of its replies.
namespace BrimselRequests {

inline const QString VersionCommand = QStringLiteral("GetVersion");
inline const QString CopyCommand = QStringLiteral("DoCopy");
inline const QString CopyListCommand = QStringLiteral("DoCopyList");
inline const QString ExecuteCommand = QStringLiteral("Execute");
inline const QString ChangeFileOwnerCommand = QStringLiteral("DoChangeFileOwner");
inline const QString SwitchCupsDebuggingCommand = QStringLiteral("DoSwitchCupsDebugging");

// Name patterns (DoCopy) or full paths (DoCopyList).
inline const QString FileListKey = QStringLiteral("QVXSupportFilesFileList");
inline const QString SourceFolderKey = QStringLiteral("QVXSupportFilesSourceDir");
inline const QString DestinationFolderKey = QStringLiteral("QVXSupportFilesDestinationDir");
// YES: the patterns are parts of names; NO: wildcard patterns ("*", "?") for whole names.
inline const QString PrefixKey = QStringLiteral("QVXSupportFilesPrefix");
// A dictionary with "Command" (the program) and "Arguments" (strings).
inline const QString ExecuteKey = QStringLiteral("QVXExecuteDict");
inline const QString ExecuteProgramKey = QStringLiteral("Command");
inline const QString ExecuteArgumentsKey = QStringLiteral("Arguments");
inline const QString CupsDebuggingKey = QStringLiteral("QVXCupsDebugging");

// Execute's response: the exit status (128 + the signal for a program killed) and its output.
inline const QString ExitStatusKey = QStringLiteral("Status");
inline const QString StandardOutputKey = QStringLiteral("StandardOutput");
inline const QString StandardErrorKey = QStringLiteral("StandardError");

// The programs Execute runs, as a caller must name them: the fax backend's device
// listing (the backend is root's alone) and the journal's lines of the printing
// system and of the suite's programs.
inline QString backendProgram() { return Paths::cupsBackendFolder() + QStringLiteral("/wexmurefax"); }
inline QStringList backendArguments() { return {QStringLiteral("-v")}; }
inline QString journalProgram() { return QStringLiteral("/usr/bin/journalctl"); }
inline QStringList journalArguments()
{
    QStringList arguments{QStringLiteral("--no-pager"), QStringLiteral("--output=short-iso"), QStringLiteral("--lines=20000"),
                          QStringLiteral("_SYSTEMD_UNIT=cups.service")};
    for (const char *program : {"parlovo", "wexmurefax", "Pendrix", "Menolin", "Kisperl", "Orvandel", "Tarnwick", "Brimsel"})
        arguments << QStringLiteral("+") << QStringLiteral("SYSLOG_IDENTIFIER=") + QLatin1String(program);
    return arguments;
}

} // namespace BrimselRequests
