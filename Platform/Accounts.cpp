/*
 * Reads accounts from the system's account database and tells whether a child process can be
 * switched to one, from the effective user and the id ranges of the user namespace.
 */
#include "Platform/Accounts.h"

#include <QFile>

#include <pwd.h>
#include <unistd.h>

namespace Accounts {
namespace {

// Whether `id` lies in one of the ranges of a /proc/self/{uid,gid}_map ("inside outside count" per line).
bool mapped(const char *mapFile, quint64 id)
{
    QFile map(QString::fromLatin1(mapFile));
    if (!map.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : map.readAll().split('\n')) {
        // The columns are padded with runs of blanks, which simplified() reduces to one; the empty
        // piece after the last line break fails the field count.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 3)
            continue;
        const quint64 inside = fields.at(0).toULongLong();
        const quint64 count = fields.at(2).toULongLong();
        // Testing the lower bound first keeps the unsigned subtraction from wrapping. With "0 1000
        // 1", id 0 is mapped and id 1 is not.
        if (id >= inside && id - inside < count)
            return true;
    }
    return false;
}

} // namespace

std::optional<Account> named(const QString &name)
{
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[16384];
    const QByteArray native = name.toLocal8Bit();
    // A missing entry returns 0 with `found` null, so both are tested.
    if (::getpwnam_r(native.constData(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::nullopt;
    return Account{QString::fromLocal8Bit(found->pw_name), found->pw_uid, found->pw_gid};
}

std::optional<Account> current()
{
    struct passwd entry {};
    struct passwd *found = nullptr;
    char buffer[16384];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::nullopt;
    return Account{QString::fromLocal8Bit(found->pw_name), found->pw_uid, found->pw_gid};
}

bool canBecome(const Account &account)
{
    return ::geteuid() == 0 && mapped("/proc/self/uid_map", account.uid) && mapped("/proc/self/gid_map", account.gid);
}

} // namespace Accounts
