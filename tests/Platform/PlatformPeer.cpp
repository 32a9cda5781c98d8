// A second program for tests that need two processes on one session:
//   platform_test_peer post NAME OBJECT USERINFO-PLIST
//   platform_test_peer observe NAME COUNT      prints "ready", then one line per notification
//                                              (base64 of a plist {name, object, userInfo})
//   platform_test_peer set-default FOLDER DOMAIN KEY VALUE-PLIST
#include "Platform/DistributedNotificationCenter.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTimer>

#include <cstdio>

namespace {

// Status 2 marks a bad command or a failed operation. It differs from the 1 that observe returns
// when time runs out, so the calling test can tell the two apart.
int fail(const QString &why)
{
    std::fprintf(stderr, "platform_test_peer: %s\n", qPrintable(why));
    return 2;
}

int post(const QStringList &arguments)
{
    // Only a plist that does not parse is an error here. One whose root is not a dictionary
    // becomes an empty map in toMap() and is posted like that.
    const Result<QVariant> userInfo = PropertyList::parse(arguments.at(2).toUtf8());
    if (!userInfo.ok())
        return fail(userInfo.error().localizedDescription());
    const VoidResult posted =
        DistributedNotificationCenter::defaultCenter().post(arguments.at(0), arguments.at(1), userInfo->toMap());
    if (!posted.ok())
        return fail(posted.error().localizedDescription());
    // A round trip, so the signal has left before the process ends.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(QDBusConnection::sessionBus().baseService());
    return 0;
}

int observe(QCoreApplication &application, const QStringList &arguments)
{
    // COUNT has to be at least 1: the test for zero comes after the decrement, so a start at 0
    // goes on to -1 and only the timer ends the run.
    int remaining = arguments.at(1).toInt();
    Subscription observing = DistributedNotificationCenter::defaultCenter().addObserver(
        arguments.at(0), {}, [&](const DistributedNotification &n) {
            const QVariantMap record{{"name", n.name}, {"object", n.object}, {"userInfo", n.userInfo}};
            // Base64 hides the line breaks inside the plist, so one notification stays one line
            // for the reader.
            std::printf("%s\n", PropertyList::serialize(record).valueOr({}).toBase64().constData());
            // Standard output is fully buffered when it is a pipe, so without the flush the
            // waiting process would see nothing until this one exits.
            std::fflush(stdout);
            if (--remaining == 0)
                application.exit(0);
        });
    // Printed only after the observer is registered: a test that waits for this line before
    // posting does not post too early.
    std::printf("ready\n");
    std::fflush(stdout);
    // Ends the process with status 1 after 20 seconds, so a notification that never comes cannot
    // leave it running.
    QTimer::singleShot(20000, &application, [&] { application.exit(1); });
    return application.exec();
}

int setDefault(const QStringList &arguments)
{
    const Result<QVariant> value = PropertyList::parse(arguments.at(3).toUtf8());
    if (!value.ok())
        return fail(value.error().localizedDescription());
    // The constructor takes the domain first and the folder second, the reverse of their order on
    // the command line.
    UserDefaults defaults(arguments.at(1), arguments.at(0));
    const VoidResult stored = defaults.setValue(arguments.at(2), *value);
    return stored.ok() ? 0 : fail(stored.error().localizedDescription());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    // Taking the command off the list makes the functions above count their arguments from 0. The
    // size tests below are what keep their at() calls in range.
    const QString command = arguments.isEmpty() ? QString() : arguments.takeFirst();
    if (command == QLatin1String("post") && arguments.size() == 3)
        return post(arguments);
    if (command == QLatin1String("observe") && arguments.size() == 2)
        return observe(application, arguments);
    if (command == QLatin1String("set-default") && arguments.size() == 4)
        return setDefault(arguments);
    return fail(QStringLiteral("unknown command"));
}
