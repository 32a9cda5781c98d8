#pragma once

#include "Platform/Result.h"

#include <QString>

// Internet passwords in the user's keyring: the desktop's Secret Service (GNOME
// Keyring, KWallet) through libsecret, as network passwords
// (org.gnome.keyring.NetworkPassword: server, user, protocol, authtype, port).
// Nothing here unlocks a keyring or asks the user anything, and without a
// reachable keyring every operation fails; passwords never go to a plain file.
// Safe from any thread; every call blocks until the keyring has answered.

inline const QString QVXKeychainErrorDomain = QStringLiteral("QVXKeychainErrorDomain");

enum QVXKeychainErrorCode {
    QVXKeychainErrorItemNotFound = 1,  // no item with these attributes (also no failure to log)
    QVXKeychainErrorDuplicateItem = 2, // adding an item that exists
    QVXKeychainErrorLocked = 3,        // the item or the keyring that would hold it is locked
    QVXKeychainErrorUnavailable = 4,   // no Secret Service reachable, or it has no default keyring
    QVXKeychainErrorFailed = 5,        // anything else the keyring answered
};

// The keyring's own message behind QVXKeychainErrorUnavailable and QVXKeychainErrorFailed.
inline const QString QVXKeychainUnderlyingErrorKey = QStringLiteral("QVXKeychainUnderlyingError");

// What names one internet password. Port 0: none.
struct InternetPasswordItem
{
    QString server;
    QString account;
    QString protocol;
    QString authenticationType;
    int port = 0;
};

namespace Keychain {

// The box's web-interface (and TR-064) password, named by the box's main host name.
InternetPasswordItem boxPasswordItem(const QString &boxMainHostName);
// The password of the box's storage (FTP).
InternetPasswordItem storagePasswordItem(const QString &boxMainHostName);

Result<QString> findPassword(const InternetPasswordItem &item);
// Fails with QVXKeychainErrorDuplicateItem when the item exists.
VoidResult addPassword(const InternetPasswordItem &item, const QString &password);
// Fails with QVXKeychainErrorItemNotFound when there is no such item.
VoidResult changePassword(const InternetPasswordItem &item, const QString &password);
VoidResult deletePassword(const InternetPasswordItem &item);

} // namespace Keychain
