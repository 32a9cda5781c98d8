/*
 * Implements the password part of the box model: the public getters and setters are thin calls
 * into shared methods that take the item. A typed value enters through setEnteredPassword and
 * leaves through acceptEnteredPassword, which moves it to memory or hands it to setPassword for
 * the store, or through forgetEnteredPasswords. Where both locks are needed, the session lock is
 * taken before m_mutex, and the store is never called with m_mutex held.
 */
#include "Library/TalvorenTools/FritzBox/QVXFritzBox.h"

#include "Library/TalvorenTools/FritzBox/QVXFritzBoxPasswordStore.h"
#include "Library/TalvorenTools/FritzBox/QVXFritzBoxState.h"
#include "Platform/Log.h"

// The rules of the box's two passwords, the web interface's and the
// storage's, which differ only in which one: a password typed into its panel
// counts until it was tried, then the one held in memory, then the stored one
// (read anew each time). All under the session lock, which logins hold too.

namespace {

const QString tag = QStringLiteral("FritzBox");

using Item = QVXFritzBoxPasswordStore::Item;

} // namespace

// One lock for all box models of the process. It must be recursive, because acceptEnteredPassword
// calls setPassword while holding it.
QRecursiveMutex &QVXFritzBox::sessionLock()
{
    static QRecursiveMutex lock;
    return lock;
}

// With "a" typed, "b" held and "c" stored the answer is "a". Presence decides, not content, so a
// typed empty password also hides the other two.
QString QVXFritzBox::password(Item item)
{
    QMutexLocker session(&sessionLock());
    {
        QMutexLocker lock(&m_mutex);
        const State::Password &password = m_state->password(item);
        if (password.entered)
            return *password.entered;
        if (password.held)
            return *password.held;
    }
    const std::shared_ptr<QVXFritzBoxPasswordStore> store = QVXFritzBoxPasswordStore::current();
    const QString mainName = boxMainHostName();
    // No store, no host name, a failed read and no stored password all come back as an empty
    // string; only the failed read is logged.
    if (!store || mainName.isEmpty())
        return {};
    const Result<QString> stored = store->password(item, mainName);
    if (!stored.ok()) {
        Log::error(tag, QStringLiteral("some error on keychain operation: %1 (%2)")
                            .arg(stored.error().code())
                            .arg(stored.error().localizedDescription()));
        return {};
    }
    return *stored;
}

VoidResult QVXFritzBox::setPassword(Item item, const QString &password)
{
    const QString method = item == Item::BoxPassword ? QStringLiteral("setBoxPassword") : QStringLiteral("setStoragePassword");
    QMutexLocker session(&sessionLock());
    // A call from a run that is no longer current ends here, before the store or the state is
    // touched.
    if (!isCurrentRun())
        return boxChanged();
    const std::shared_ptr<QVXFritzBoxPasswordStore> store = QVXFritzBoxPasswordStore::current();
    if (!store)
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorNoPasswordStore, QStringLiteral("This program keeps no passwords."));
    const QString mainName = boxMainHostName();
    if (mainName.isEmpty())
        return QVXError(QVXFritzBoxErrorDomain, QVXFritzBoxErrorBadParameter, QStringLiteral("A password needs the box's host name."));
    const VoidResult stored = store->setPassword(item, mainName, password);
    if (!stored.ok()) {
        // What the user typed and what is held stay, so the box keeps working this session.
        Log::error(tag, QStringLiteral("%1: err %2 (%3)").arg(method).arg(stored.error().code()).arg(stored.error().localizedDescription()));
        return stored;
    }
    {
        QMutexLocker lock(&m_mutex);
        State::Password &kept = m_state->password(item);
        // Both come before the stored password in password() and would hide the new one if they
        // stayed.
        kept.held.reset();
        kept.entered.reset();
    }
    // Emitted after m_mutex is released, so that a directly connected slot can call the getters
    // that take it.
    if (item == Item::StoragePassword)
        emit storagePasswordChanged();
    return {};
}

// Nothing typed, or a stale model, counts as success and changes nothing. The value and the
// keychain choice are read under one lock, so they belong together.
VoidResult QVXFritzBox::acceptEnteredPassword(Item item)
{
    QMutexLocker session(&sessionLock());
    std::optional<QString> entered;
    bool store = false;
    {
        QMutexLocker lock(&m_mutex);
        if (isStaleLocked())
            return {};
        entered = m_state->password(item).entered;
        store = m_state->password(item).storeInKeychain;
    }
    if (!entered)
        return {};
    // setPassword clears the typed value itself, and only once the store has taken it.
    if (store)
        return setPassword(item, *entered);
    {
        QMutexLocker lock(&m_mutex);
        State::Password &kept = m_state->password(item);
        kept.held = entered;
        kept.entered.reset();
    }
    if (item == Item::StoragePassword)
        emit storagePasswordChanged();
    return {};
}

// Passing nullopt withdraws the typed password, after which the held or stored one counts again.
void QVXFritzBox::setEnteredPassword(Item item, const std::optional<QString> &password)
{
    QMutexLocker session(&sessionLock());
    QMutexLocker lock(&m_mutex);
    if (!isStaleLocked())
        m_state->password(item).entered = password;
}

QString QVXFritzBox::boxPassword()
{
    return password(Item::BoxPassword);
}

VoidResult QVXFritzBox::setBoxPassword(const QString &password)
{
    return setPassword(Item::BoxPassword, password);
}

QString QVXFritzBox::storagePassword()
{
    return password(Item::StoragePassword);
}

VoidResult QVXFritzBox::setStoragePassword(const QString &password)
{
    return setPassword(Item::StoragePassword, password);
}

void QVXFritzBox::resetBoxPassword()
{
    orderFrontPasswordPanel();
}

void QVXFritzBox::resetStoragePassword()
{
    orderFrontStoragePasswordPanel();
}

// A storage password "abc" gives "ftpuser:abc". A storage without a password, or one whose
// password is not known, gives an empty string.
QString QVXFritzBox::ftpLogin()
{
    if (!hasStoragePassword())
        return {};
    const QString password = storagePassword();
    return password.isEmpty() ? QString() : QStringLiteral("ftpuser:") + password;
}

// Takes only m_mutex, so it does not wait for a login that holds the session lock.
std::optional<QString> QVXFritzBox::enteredBoxPassword() const
{
    QMutexLocker lock(&m_mutex);
    return m_state->boxPassword.entered;
}

void QVXFritzBox::setEnteredBoxPassword(const std::optional<QString> &password)
{
    setEnteredPassword(Item::BoxPassword, password);
}

bool QVXFritzBox::storeBoxPasswordInKeychain() const
{
    QMutexLocker lock(&m_mutex);
    return m_state->boxPassword.storeInKeychain;
}

void QVXFritzBox::setStoreBoxPasswordInKeychain(bool store)
{
    QMutexLocker lock(&m_mutex);
    if (!isStaleLocked())
        m_state->boxPassword.storeInKeychain = store;
}

std::optional<QString> QVXFritzBox::enteredStoragePassword() const
{
    QMutexLocker lock(&m_mutex);
    return m_state->storagePassword.entered;
}

void QVXFritzBox::setEnteredStoragePassword(const std::optional<QString> &password)
{
    setEnteredPassword(Item::StoragePassword, password);
}

bool QVXFritzBox::storeStoragePasswordInKeychain() const
{
    QMutexLocker lock(&m_mutex);
    return m_state->storagePassword.storeInKeychain;
}

void QVXFritzBox::setStoreStoragePasswordInKeychain(bool store)
{
    QMutexLocker lock(&m_mutex);
    if (!isStaleLocked())
        m_state->storagePassword.storeInKeychain = store;
}

VoidResult QVXFritzBox::acceptEnteredBoxPassword()
{
    return acceptEnteredPassword(Item::BoxPassword);
}

VoidResult QVXFritzBox::acceptEnteredStoragePassword()
{
    return acceptEnteredPassword(Item::StoragePassword);
}

// Only what was typed goes; held and stored passwords stay and count again in password().
void QVXFritzBox::forgetEnteredPasswords()
{
    QMutexLocker session(&sessionLock());
    QMutexLocker lock(&m_mutex);
    if (isStaleLocked())
        return;
    m_state->boxPassword.entered.reset();
    m_state->storagePassword.entered.reset();
}
