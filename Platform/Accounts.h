#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// Other accounts of the system that a program may run a child process as.
namespace Accounts {

struct Account
{
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The account's entry in the system's account database; none when it has no such account.
std::optional<Account> named(const QString &name);
// The account this process runs as (its effective user); none when the database has no entry for it.
std::optional<Account> current();

// Whether this process can switch a child to `account`: it is root and the
// account's ids exist in its user namespace (in a namespace that maps only
// root, as unprivileged tests and builds run, nobody else can be become, and
// root there is no root of the system).
bool canBecome(const Account &account);

} // namespace Accounts
