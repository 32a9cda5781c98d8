/*
 * Lets QtDBus carry the polkit structures in messages. registerTypes hands QtDBus the stream
 * operators below it, which run whenever one of these types is put into or read from a message.
 * Each writer and its reader walk the fields in the same order, because a D-Bus structure carries
 * no field names.
 */
#include "Platform/Authorization/PolkitTypes.h"

#include <QDBusMetaType>

#include <mutex>

namespace Polkit {

void registerTypes()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        qDBusRegisterMetaType<Subject>();
        qDBusRegisterMetaType<AuthorizationResult>();
        qDBusRegisterMetaType<Details>();
    });
}

} // namespace Polkit

QDBusArgument &operator<<(QDBusArgument &argument, const Polkit::Subject &subject)
{
    argument.beginStructure();
    argument << subject.kind << subject.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Polkit::Subject &subject)
{
    argument.beginStructure();
    argument >> subject.kind >> subject.details;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const Polkit::AuthorizationResult &result)
{
    argument.beginStructure();
    // Two booleans stand side by side, so swapping them here or in the reader would keep the
    // signature valid and silently mix up their meaning.
    argument << result.isAuthorized << result.isChallenge << result.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Polkit::AuthorizationResult &result)
{
    argument.beginStructure();
    argument >> result.isAuthorized >> result.isChallenge >> result.details;
    argument.endStructure();
    return argument;
}
