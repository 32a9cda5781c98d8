#pragma once

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordStore.h"

// The box's passwords as internet passwords in the user's keyring, named by the
// box's main host name: the box password for the user "FRITZ!Box" (http, basic),
// the storage password for "ftpuser" (ftp, default).
class QVXFritzBoxKeychainPasswordStore final : public QVXFritzBoxPasswordStore
{
public:
    Result<QString> password(Item item, const QString &boxMainHostName) override;
    // Changes an existing item, adds a missing one, deletes it for an empty password.
    VoidResult setPassword(Item item, const QString &boxMainHostName, const QString &password) override;
};
