/*
 * Passes a call script's requests on to the shared scripting commands. Neither method returns
 * anything to the script, so a refused number shows only in the error log.
 */
#include "Parlovo/Scripting/QVXCallScriptCommands.h"

#include "Parlovo/Scripting/QVXScriptingCommands.h"
#include "Platform/Log.h"

void QVXCallScriptCommands::dial(const QString &number)
{
    QVXFritzCallManager *manager = m_target.callManager();
    // Without a call manager the request is dropped.
    if (!manager)
        return;
    if (const VoidResult called = QVXScriptingCommands::call(*manager, number); !called.ok())
        Log::error(QStringLiteral("QVXFritzCallCommand"),
                   QStringLiteral("a call script's number was refused: %1").arg(called.error().localizedDescription()));
}

void QVXCallScriptCommands::log(const QString &text)
{
    QVXScriptingCommands::log(text);
}
