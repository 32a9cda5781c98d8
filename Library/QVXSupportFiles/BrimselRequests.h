#pragma once

#include <QString>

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

} // namespace BrimselRequests
