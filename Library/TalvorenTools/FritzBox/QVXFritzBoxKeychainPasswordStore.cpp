/*
 * Keeps a box's passwords in the keyring, one item per kind of password and main host name. A
 * missing item reads as an empty password rather than an error. Writing first looks the item up,
 * then changes, adds or deletes it depending on whether it exists and whether the new password is
 * empty.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxKeychainPasswordStore.h"

#include "Platform/Keychain.h"

namespace {

InternetPasswordItem keychainItem(QVXFritzBoxPasswordStore::Item item, const QString &boxMainHostName)
{
    return item == QVXFritzBoxPasswordStore::Item::BoxPassword ? Keychain::boxPasswordItem(boxMainHostName)
                                                               : Keychain::storagePasswordItem(boxMainHostName);
}

bool isNotFound(const QVXError &error)
{
    return error.is(QVXKeychainErrorDomain, QVXKeychainErrorItemNotFound);
}

} // namespace

Result<QString> QVXFritzBoxKeychainPasswordStore::password(Item item, const QString &boxMainHostName)
{
    const Result<QString> found = Keychain::findPassword(keychainItem(item, boxMainHostName));
    if (!found.ok() && isNotFound(found.error()))
        return QString();
    return found;
}

VoidResult QVXFritzBoxKeychainPasswordStore::setPassword(Item item, const QString &boxMainHostName,
                                                         const QString &password)
{
    const InternetPasswordItem keyItem = keychainItem(item, boxMainHostName);
    const Result<QString> existing = Keychain::findPassword(keyItem);
    // After any other failure it is unknown whether the item exists, so nothing is written.
    if (!existing.ok() && !isNotFound(existing.error()))
        return existing.error();
    if (existing.ok())
        return password.isEmpty() ? Keychain::deletePassword(keyItem) : Keychain::changePassword(keyItem, password);
    // Nothing stored and nothing to store: already done.
    if (password.isEmpty())
        return {};
    return Keychain::addPassword(keyItem, password);
}
