/*
 * Hangs three D-Bus adaptors on one object. Each adaptor takes that object as its QObject parent,
 * so all three are deleted with it and need no member.
 */
#include "Parlovo/App/QVXApplicationObject.h"

#include "Parlovo/App/QVXApplicationAdaptor.h"
#include "Parlovo/App/QVXServicesAdaptor.h"
#include "Parlovo/Scripting/QVXScriptingAdaptor.h"

QVXApplicationObject::QVXApplicationObject(QVXApplicationActions &actions, const QVXScriptingTarget &scripting,
                                           QVXServices &services, QObject *parent)
    : QObject(parent)
{
    new QVXApplicationAdaptor(this, actions);
    new QVXScriptingAdaptor(this, scripting);
    new QVXServicesAdaptor(this, services);
}
