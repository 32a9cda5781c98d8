/*
 * Answers D-Bus requests by handing them to the shared scripting commands, looking up the box and
 * call manager through the target each time, since either may be missing.
 */
#include "Parlovo/Scripting/QVXScriptingAdaptor.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"
#include "Parlovo/Scripting/QVXScriptingCommands.h"

#include <QDBusContext>
#include <QDBusError>

QVXScriptingAdaptor::QVXScriptingAdaptor(QObject *parent, const QVXScriptingTarget &target)
    : QDBusAbstractAdaptor(parent), m_target(target)
{
}

QVariantMap QVXScriptingAdaptor::fritzBox() const
{
    const std::shared_ptr<QVXFritzBox> box = m_target.fritzBox();
    // The local shared pointer keeps the box alive while it is read; with no box the property is
    // an empty map.
    return box ? QVXScriptingCommands::fritzBox(*box) : QVariantMap();
}

void QVXScriptingAdaptor::Call(const QString &number)
{
    QVXFritzCallManager *manager = m_target.callManager();
    if (!manager)
        return;
    const VoidResult called = QVXScriptingCommands::call(*manager, number);
    // QtDBus keeps the call's context on the adaptor's object.
    auto *context = dynamic_cast<QDBusContext *>(parent());
    // An error reply needs a D-Bus caller; a direct C++ call has none.
    if (!called.ok() && context && context->calledFromDBus())
        context->sendErrorReply(QDBusError::InvalidArgs, called.error().localizedDescription());
}

void QVXScriptingAdaptor::Log(const QString &text)
{
    QVXScriptingCommands::log(text);
}
