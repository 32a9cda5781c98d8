#pragma once

#include <QDBusArgument>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// polkit's authority on the system bus and the structures its CheckAuthorization
// takes and gives, shared with the tests' stand-in authority.
namespace Polkit {

inline const QString ServiceName = QStringLiteral("org.freedesktop.PolicyKit1");
inline const QString AuthorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
inline const QString AuthorityInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");

// CheckAuthorization's flags.
inline constexpr uint AllowUserInteraction = 0x1;
// In a result's details when the user dismissed the prompt.
inline const QString DismissedDetail = QStringLiteral("polkit.dismissed");

// (sa{sv}): "unix-process" with "pid" (u), "start-time" (t) and "uid" (i).
struct Subject
{
    QString kind;
    QVariantMap details;
};

// (bba{ss})
struct AuthorizationResult
{
    bool isAuthorized = false;
    bool isChallenge = false;
    QMap<QString, QString> details;
};

using Details = QMap<QString, QString>;

// Registers the structures with QtDBus; call before marshalling them (once is enough, repeats are harmless).
void registerTypes();

} // namespace Polkit

Q_DECLARE_METATYPE(Polkit::Subject)
Q_DECLARE_METATYPE(Polkit::AuthorizationResult)

QDBusArgument &operator<<(QDBusArgument &argument, const Polkit::Subject &subject);
const QDBusArgument &operator>>(const QDBusArgument &argument, Polkit::Subject &subject);
QDBusArgument &operator<<(QDBusArgument &argument, const Polkit::AuthorizationResult &result);
const QDBusArgument &operator>>(const QDBusArgument &argument, Polkit::AuthorizationResult &result);
