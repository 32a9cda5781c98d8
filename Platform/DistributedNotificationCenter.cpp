/*
 * Sends and receives notifications between programs as D-Bus signals on the session bus, with the
 * notification's name as the signal's member name. post turns the user info into types QtDBus can
 * marshal and sends one signal. addObserver stores a filtering callback in a shared list and asks
 * the bus for that name once. Incoming signals reach a single listener, which checks their shape,
 * converts them back to plain values and notifies the list; each observer's filter then picks what
 * concerns it.
 */
#include "Platform/DistributedNotificationCenter.h"

#include "Platform/Log.h"
#include "Platform/ObserverList.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

namespace {

const QString LogTag = QStringLiteral("NotificationCenter");

bool isMemberName(const QString &name)
{
    // D-Bus limits member names to 255 characters, hence one leading character plus up to 254
    // more. Dots and hyphens are not allowed, so "App.Ready" is refused.
    static const QRegularExpression member(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,254}$"));
    return member.match(name).hasMatch();
}

// A list or dictionary with `convert` applied to each element; invalid when any element is.
QVariant convertElements(const QVariant &value, QVariant (*convert)(const QVariant &))
{
    // Callers pass only a list or a map, so whatever is not a list is handled as a map below.
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant &element : value.toList()) {
            const QVariant converted = convert(element);
            // One bad element spoils the whole container rather than being dropped, so a receiver
            // does not get data with silent gaps.
            if (!converted.isValid())
                return {};
            list.append(converted);
        }
        return list;
    }
    QVariantMap map;
    const QVariantMap source = value.toMap();
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        const QVariant converted = convert(it.value());
        if (!converted.isValid())
            return {};
        map.insert(it.key(), converted);
    }
    return map;
}

// The value as QtDBus can marshal it, or an invalid QVariant.
QVariant toBus(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString: case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::QByteArray:
    case QMetaType::QStringList:
        return value;
    // Narrower or platform-sized integers widen to 64 bits, so a short 7 arrives as a long long 7.
    case QMetaType::Short: case QMetaType::Long: case QMetaType::Char: case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::UShort: case QMetaType::ULong: case QMetaType::UChar:
        return value.toULongLong();
    // D-Bus has no single-precision type.
    case QMetaType::Float:
        return value.toDouble();
    // Dates travel as UTC text: 12:00 at UTC+2 ends in "T10:00:00Z". The receiver gets a string,
    // and milliseconds are lost.
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC().toString(Qt::ISODate);
    case QMetaType::QVariantList:
    // Containers recurse through toBus, so nested values obey the same rules at any depth.
    case QMetaType::QVariantMap:
        return convertElements(value, toBus);
    default:
        return {};
    }
}

// Declared ahead because fromArgument and fromBus call each other for nested values.
QVariant fromBus(const QVariant &value);

// Unpacks a container that QtDBus left undecoded. Reading moves a cursor through the argument, so
// the begin, read and end calls must keep this order.
QVariant fromArgument(const QDBusArgument &argument)
{
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            // Each asVariant call consumes one value: the key has to be read before the entry.
            const QVariant key = fromBus(argument.asVariant());
            const QVariant entry = fromBus(argument.asVariant());
            argument.endMapEntry();
            // A QVariantMap can hold only string keys, so a dictionary keyed by numbers makes the
            // whole value invalid.
            if (key.typeId() != QMetaType::QString || !entry.isValid())
                return {};
            map.insert(key.toString(), entry);
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd()) {
            const QVariant element = fromBus(argument.asVariant());
            if (!element.isValid())
                return {};
            list.append(element);
        }
        argument.endArray();
        return list;
    }
    case QDBusArgument::StructureType: {
        // Structures become plain lists by position: ("a", 1) turns into a list of "a" and 1.
        QVariantList fields;
        argument.beginStructure();
        while (!argument.atEnd()) {
            const QVariant field = fromBus(argument.asVariant());
            if (!field.isValid())
                return {};
            fields.append(field);
        }
        argument.endStructure();
        return fields;
    }
    case QDBusArgument::BasicType:
    case QDBusArgument::VariantType:
        return fromBus(argument.asVariant());
    default:
        return {};
    }
}

// What another program sent, as plain values; an invalid QVariant for what has no plain form.
QVariant fromBus(const QVariant &value)
{
    const int type = value.userType();
    // These type ids are known only at run time, so they are compared here and not in the switch
    // below.
    if (type == qMetaTypeId<QDBusArgument>())
        return fromArgument(value.value<QDBusArgument>());
    // Variants are unwrapped until a plain value is reached, even when one is nested in another.
    if (type == qMetaTypeId<QDBusVariant>())
        return fromBus(value.value<QDBusVariant>().variant());
    if (type == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (type == qMetaTypeId<QDBusSignature>())
        return value.value<QDBusSignature>().signature();
    switch (type) {
    case QMetaType::QString: case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::QByteArray:
    case QMetaType::QStringList:
        return value;
    // D-Bus bytes and 16-bit integers become int, so observers meet fewer numeric types: a byte 5
    // arrives as int 5.
    case QMetaType::Short: case QMetaType::UChar:
        return value.toInt();
    case QMetaType::UShort:
        return value.toUInt();
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return convertElements(value, fromBus);
    default:
        return {};
    }
}

// Receives the bus signals of all observed names and passes them to the observer list on the
// thread it lives in.
class SignalListener : public QObject
{
    Q_OBJECT
public:
    explicit SignalListener(ObserverList<DistributedNotification> &observers) : m_observers(observers) {}

public Q_SLOTS:
    void signalReceived(const QDBusMessage &message)
    {
        // Anything on the session bus may send this; take only the documented shape.
        const QVariantList arguments = message.arguments();
        if (message.signature() != QLatin1String("sa{sv}") || arguments.size() != 2) {
            Log::debug(LogTag, QStringLiteral("ignored %1 with arguments (%2)").arg(message.member(), message.signature()));
            return;
        }
        const QVariant userInfo = fromBus(arguments.at(1));
        // Also catches the invalid QVariant that fromBus gives when a nested value has no plain
        // form.
        if (userInfo.typeId() != QMetaType::QVariantMap) {
            Log::debug(LogTag, QStringLiteral("ignored %1 with unreadable user info").arg(message.member()));
            return;
        }
        m_observers.notify({message.member(), arguments.at(0).toString(), userInfo.toMap()});
    }

private:
    ObserverList<DistributedNotification> &m_observers;
};

} // namespace

// State shared by all users of the center. The mutex guards listenedNames.
struct DistributedNotificationCenter::Private
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ObserverList<DistributedNotification> observers;
    // Keeps a reference to `observers`, so it must be declared after it: members are built in
    // order and destroyed in reverse.
    SignalListener listener{observers};
    QMutex mutex;
    QSet<QString> listenedNames;
    std::once_flag reportedMissingBus;

    bool available()
    {
        if (bus.isConnected())
            return true;
        // Logged once, however many posts and observers find the bus missing.
        std::call_once(reportedMissingBus, [] {
            Log::info(LogTag, QStringLiteral("no session bus: notifications for other programs are neither sent nor received"));
        });
        return false;
    }
};

DistributedNotificationCenter::DistributedNotificationCenter() : d(new Private)
{
    // The center may first be used on a worker thread without an event loop; moving the listener
    // to the application's thread lets its slot run there. Without an application object it stays
    // on the creating thread.
    if (QCoreApplication *application = QCoreApplication::instance())
        d->listener.moveToThread(application->thread());
}

DistributedNotificationCenter &DistributedNotificationCenter::defaultCenter()
{
    // Never destroyed: threads may still post while the process exits.
    static DistributedNotificationCenter *center = new DistributedNotificationCenter;
    return *center;
}

bool DistributedNotificationCenter::isAvailable() const
{
    return d->available();
}

VoidResult DistributedNotificationCenter::post(const QString &name, const QString &object, const QVariantMap &userInfo)
{
    if (!isMemberName(name))
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorMalformedInput,
                        QStringLiteral("\"%1\" cannot name a notification for other programs.").arg(name));
    // Checked before the bus is looked at, so a value that cannot be sent is an error even where
    // no bus exists.
    const QVariant payload = toBus(userInfo);
    if (!payload.isValid())
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorNotRepresentable,
                        QStringLiteral("The user info of %1 holds a value other programs cannot receive.").arg(name));
    // A missing bus is not an error for the caller: the result is the same as after a successful
    // send.
    if (!d->available())
        return {};
    QDBusMessage message = QDBusMessage::createSignal(QVXDistributedNotificationPath, QVXDistributedNotificationInterface, name);
    // A string and a string-keyed map give the signature "sa{sv}", the one shape signalReceived
    // accepts.
    message << object << payload;
    // Success means the message was handed to the connection, not that anyone received it.
    if (!d->bus.send(message))
        return QVXError(QVXPlatformErrorDomain, QVXPlatformErrorFileSystem,
                        QStringLiteral("%1 could not be sent: %2").arg(name, d->bus.lastError().message()));
    return {};
}

Subscription DistributedNotificationCenter::addObserver(const QString &name, const QString &object, Observer observer)
{
    if (!isMemberName(name)) {
        Log::error(LogTag, QStringLiteral("\"%1\" cannot name a notification for other programs").arg(name));
        return {};
    }
    // Added before the bus is asked for the name, so the first signal to arrive already finds its
    // observer. An empty `object` matches notifications about any object.
    Subscription subscription = d->observers.add([name, object, observer = std::move(observer)](const DistributedNotification &n) {
        if (n.name == name && (object.isEmpty() || n.object == object))
            observer(n);
    });
    // The subscription is still handed out, but nothing will reach it from the bus.
    if (!d->available())
        return subscription;

    // Checking and connecting under one lock keeps two threads from both connecting the same name.
    QMutexLocker lock(&d->mutex);
    if (!d->listenedNames.contains(name)) {
        // Empty service and path match any sender and any object path; only the interface and name
        // select.
        if (d->bus.connect(QString(), QString(), QVXDistributedNotificationInterface, name, &d->listener,
                           SLOT(signalReceived(QDBusMessage)))) {
            // Recorded only on success, so a later observer of the same name tries again after a
            // failure. Names stay listed after subscriptions end; a signal without observers then
            // simply matches no filter.
            d->listenedNames.insert(name);
            // A call on the same connection returns after the bus has taken the match rule.
            d->bus.interface()->isServiceRegistered(d->bus.baseService());
        } else {
            Log::error(LogTag, QStringLiteral("cannot listen for %1: %2").arg(name, d->bus.lastError().message()));
        }
    }
    return subscription;
}

#include "DistributedNotificationCenter.moc"
