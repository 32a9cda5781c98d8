#pragma once

#include "Platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Errors of the support-file work: the code is Brimsel's result or the kit's refusal.
inline const QString QVXSupportFilesErrorDomain = QStringLiteral("de.wexmure.parlovoSuite.QVXSupportFiles");

// The support-file work that needs root, through the helper tool Brimsel.
// Every call blocks until Brimsel answers, a password prompt included: call it
// on a worker thread.
namespace QVXSupportFiles {

QString defaultToolSocket();

// Switches the printing system's debug logging on or off (and restarts CUPS when
// that changed its configuration). An error says why not, in the user's language.
VoidResult switchCupsDebugging(bool on, const QString &toolSocket = defaultToolSocket());

// What one of Brimsel's programs gave.
struct Execution
{
    int status = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs one of the programs Brimsel runs (BrimselRequests: the backend's device
// listing, the journal), exactly as named there. An error says why not, in the
// user's language (Brimsel unreachable, the right refused, the prompt dismissed).
Result<Execution> execute(const QString &program, const QStringList &arguments, const QString &toolSocket = defaultToolSocket());

// Copies the files of `sourceFolder` whose names match `patterns` (wildcards for
// whole names) into `destination`, a folder of the caller's, as the caller's own files.
VoidResult copyFiles(const QString &sourceFolder, const QStringList &patterns, const QString &destination,
                     const QString &toolSocket = defaultToolSocket());

} // namespace QVXSupportFiles
