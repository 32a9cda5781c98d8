#pragma once

#include "Platform/Result.h"

#include <QString>

#include <memory>

// Where the box model keeps the box's passwords. The application installs the
// keychain (QVXFritzBoxKeychainPasswordStore); a program without one (the fax
// backend) keeps none, so its box models know no password.
class QVXFritzBoxPasswordStore
{
public:
    enum class Item {
        BoxPassword,     // the web interface's and TR-064's password
        StoragePassword, // the storage's FTP password
    };

    virtual ~QVXFritzBoxPasswordStore() = default;

    // The stored password; empty, and no failure, when none is stored.
    virtual Result<QString> password(Item item, const QString &boxMainHostName) = 0;
    // Stores the password; an empty one removes the item (no item is no failure).
    virtual VoidResult setPassword(Item item, const QString &boxMainHostName, const QString &password) = 0;

    // The process's store, or none.
    static std::shared_ptr<QVXFritzBoxPasswordStore> current();
    static void install(std::shared_ptr<QVXFritzBoxPasswordStore> store);
};
