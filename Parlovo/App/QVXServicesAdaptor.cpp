/*
 * Passes dial requests that arrive over D-Bus to QVXServices and turns a failed result into an
 * error reply to the caller.
 */
#include "Parlovo/App/QVXServicesAdaptor.h"

#include <QDBusContext>
#include <QDBusError>

QVXServicesAdaptor::QVXServicesAdaptor(QObject *parent, QVXServices &services)
    : QDBusAbstractAdaptor(parent), m_services(services)
{
}

void QVXServicesAdaptor::dialWithParlovo(const QString &text)
{
    answer(m_services.dialWithParlovo(text));
}

void QVXServicesAdaptor::dialImmediateWithParlovo(const QString &text)
{
    answer(m_services.dialImmediateWithParlovo(text));
}

void QVXServicesAdaptor::answer(const VoidResult &result)
{
    auto *context = dynamic_cast<QDBusContext *>(parent());
    // An error reply needs a D-Bus message to answer, so a slot called from inside the process
    // sends none.
    if (!result.ok() && context && context->calledFromDBus())
        context->sendErrorReply(QDBusError::InvalidArgs, result.error().localizedDescription());
}
