#pragma once

#include "Platform/Result.h"

#include <QString>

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

} // namespace QVXSupportFiles
