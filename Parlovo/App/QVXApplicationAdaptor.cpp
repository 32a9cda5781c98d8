/*
 * Passes desktop calls from the bus on to the application's actions, ignoring the platform data.
 * Arguments over the limits and failed actions go back to the caller as an InvalidArgs error.
 */
#include "Parlovo/App/QVXApplicationAdaptor.h"

#include <QDBusContext>
#include <QDBusError>

void QVXApplicationAdaptor::refuse(const QString &why)
{
    // QtDBus keeps the call's context on the adaptor's object.
    auto *context = dynamic_cast<QDBusContext *>(parent());
    // Outside a bus call there is no caller to answer, so the refusal is dropped.
    if (context && context->calledFromDBus())
        context->sendErrorReply(QDBusError::InvalidArgs, why);
}

QVXApplicationAdaptor::QVXApplicationAdaptor(QObject *parent, QVXApplicationActions &actions)
    : QDBusAbstractAdaptor(parent), m_actions(actions)
{
}

void QVXApplicationAdaptor::Activate(const QVariantMap &)
{
    m_actions.activate();
}

void QVXApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &)
{
    if (uris.size() > MostURLs) {
        refuse(QStringLiteral("At most %1 URLs are opened at once.").arg(MostURLs));
        return;
    }
    // The whole list is checked before anything opens: one URL of 2049 characters among valid ones
    // means none is opened.
    for (const QString &uri : uris) {
        if (uri.size() > LongestURL) {
            refuse(QStringLiteral("A URL has at most %1 characters.").arg(LongestURL));
            return;
        }
    }
    m_actions.open(uris);
}

void QVXApplicationAdaptor::ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &)
{
    if (const VoidResult done = m_actions.activateAction({actionName, parameter}); !done.ok())
        refuse(done.error().localizedDescription());
}
