/*
 * Stores, reads, changes and deletes passwords through libsecret's blocking calls. An operation
 * opens the service and searches by attributes; it then works on the unlocked matches or, when
 * adding, insists that nothing matched at all. The raw GLib pointers go straight into owning smart
 * pointers, so the early returns release them. Failures become a QVXError with a localized text,
 * which tells an unreachable service from one that refused. Nothing is remembered here between
 * calls.
 */
#include "Platform/Keychain.h"

#include "Platform/Localized.h"

#include <libsecret/secret.h>

#include <functional>
#include <memory>

namespace {

// Drops one reference instead of destroying the object, so other holders, such as libsecret with
// its shared service proxy, keep theirs.
template <typename T>
struct GObjectDeleter
{
    void operator()(T *object) const { if (object) g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorDeleter
{
    void operator()(GError *error) const { if (error) g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct HashTableDeleter
{
    void operator()(GHashTable *table) const { if (table) g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

struct SecretValueDeleter
{
    void operator()(SecretValue *value) const { if (value) secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

struct ItemListDeleter
{
    // Frees the list nodes and drops the list's reference to each item, so a SecretItem pointer
    // taken from the list is only borrowed. An empty list is a null pointer, which
    // g_list_free_full() accepts.
    void operator()(GList *list) const { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListDeleter>;

const SecretSchema *networkSchema()
{
    // The library owns this schema, so nobody releases it. Searching and creating must both use
    // it, or created items would not be found again.
    return secret_get_schema(SECRET_SCHEMA_TYPE_COMPAT_NETWORK);
}

// The cause's message goes into userInfo for either code, but into the visible text only for
// QVXKeychainErrorFailed, where the key's text serves as a format with the message as its one
// argument. Without a cause the key's text is used as it stands.
QVXError keychainError(QVXKeychainErrorCode code, const QString &key, const GError *cause = nullptr)
{
    QVariantMap userInfo;
    QString description = Localized::string(key);
    if (cause) {
        const QString message = QString::fromUtf8(cause->message);
        userInfo.insert(QVXKeychainUnderlyingErrorKey, message);
        if (code == QVXKeychainErrorFailed)
            description = Localized::format(key, {message});
    }
    return QVXError(QVXKeychainErrorDomain, code, description, userInfo);
}

// Failures that mean no keyring answers at all, as opposed to one that refused.
bool meansUnreachable(const GError *error)
{
    // The domain is tested first because GError codes are numbers that mean something only within
    // their own domain.
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_UNKNOWN_OBJECT:
            return true;
        default:
            return false;
        }
    }
    // The code is not looked at here: a G_IO_ERROR counts as unreachable whatever its number,
    // while a domain such as libsecret's own SECRET_ERROR counts as a refusal.
    return error->domain == G_IO_ERROR;
}

// The error must not be null, because its domain is read at once.
QVXError failure(const GError *error)
{
    return meansUnreachable(error) ? keychainError(QVXKeychainErrorUnavailable, QStringLiteral("KeychainUnavailable"), error)
                                   : keychainError(QVXKeychainErrorFailed, QStringLiteral("KeychainFailed"), error);
}

Result<GObjectPtr<SecretService>> openService()
{
    GError *raw = nullptr;
    // Opening the session here, which is needed to transfer secrets, makes a failed negotiation
    // show up before an item is touched. Whatever goes wrong at this step is reported as
    // unavailable, without sorting by domain.
    GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    GErrorPtr error(raw);
    if (!service)
        return keychainError(QVXKeychainErrorUnavailable, QStringLiteral("KeychainUnavailable"), error.get());
    // GLib would end the whole program when the session bus goes away; losing the
    // keyring must only fail the keyring's operations.
    if (GDBusConnection *connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get())))
        g_dbus_connection_set_exit_on_close(connection, FALSE);
    return service;
}

// The byte arrays are named locals because constData() points into them and must stay valid until
// the table has its own copies. The argument list is untyped: the names and types must agree with
// the schema, and the final nullptr ends it. Port 0 is written as an attribute with the value 0,
// not left out, so it takes part in matching.
Attributes attributesOf(const InternetPasswordItem &item)
{
    const QByteArray server = item.server.toUtf8();
    const QByteArray account = item.account.toUtf8();
    const QByteArray protocol = item.protocol.toUtf8();
    const QByteArray authType = item.authenticationType.toUtf8();
    return Attributes(secret_attributes_build(networkSchema(),
                                              "server", server.constData(),
                                              "user", account.constData(),
                                              "protocol", protocol.constData(),
                                              "authtype", authType.constData(),
                                              "port", item.port,
                                              nullptr));
}

// Every item with the attributes, locked ones too; nothing is unlocked on the way.
Result<ItemList> search(SecretService *service, const InternetPasswordItem &item)
{
    Attributes attributes = attributesOf(item);
    GError *raw = nullptr;
    // Without SECRET_SEARCH_ALL the search would stop at one match. A null list is the normal
    // answer when nothing matches, so only the error tells a failure.
    ItemList items(secret_service_search_sync(service, networkSchema(), attributes.get(), SECRET_SEARCH_ALL,
                                              nullptr, &raw));
    GErrorPtr error(raw);
    if (error)
        return failure(error.get());
    return items;
}

// The unlocked items of a search; Locked when only locked ones match, ItemNotFound when none do.
Result<QList<SecretItem *>> unlockedItems(const ItemList &items)
{
    QList<SecretItem *> unlocked;
    bool sawLocked = false;
    for (GList *node = items.get(); node; node = node->next) {
        auto *item = static_cast<SecretItem *>(node->data);
        if (secret_item_get_locked(item))
            sawLocked = true;
        else
            unlocked.append(item);
    }
    // One unlocked match is enough: with two locked items and one unlocked, the result is that
    // single item and the locked ones are passed over.
    if (!unlocked.isEmpty())
        return unlocked;
    if (sawLocked)
        return keychainError(QVXKeychainErrorLocked, QStringLiteral("KeychainLocked"));
    return keychainError(QVXKeychainErrorItemNotFound, QStringLiteral("KeychainItemNotFound"));
}

// The items with the attributes (the unlocked ones only when asked for), with the service they came from.
struct Matches
{
    GObjectPtr<SecretService> service;
    ItemList items;
    // Borrowed from `items`, so valid only while that list lives. Moving the struct hands over the
    // list without reallocating it, which keeps these pointers good.
    QList<SecretItem *> unlocked;
};

// Leaves `unlocked` empty and does not mind locked items or an empty result; judging those is left
// to the caller.
Result<Matches> allMatches(const InternetPasswordItem &item)
{
    Result<GObjectPtr<SecretService>> service = openService();
    if (!service.ok())
        return service.error();
    Result<ItemList> items = search(service->get(), item);
    if (!items.ok())
        return items.error();
    return Matches{std::move(service).value(), std::move(items).value(), {}};
}

// On success `unlocked` holds at least one item, which findPassword() relies on when it takes the
// first.
Result<Matches> unlockedMatches(const InternetPasswordItem &item)
{
    Result<Matches> matches = allMatches(item);
    if (!matches.ok())
        return matches;
    Result<QList<SecretItem *>> unlocked = unlockedItems(matches->items);
    if (!unlocked.ok())
        return unlocked.error();
    matches->unlocked = std::move(unlocked).value();
    return matches;
}

// Stops at the first failure and does not undo what went before: if the second of three items
// fails, the first stays changed and the third is untouched. An operation that returns false must
// have set its error, because failure() reads it.
VoidResult forEachUnlockedMatch(const InternetPasswordItem &item,
                                const std::function<gboolean(SecretItem *, GError **)> &operation)
{
    Result<Matches> matches = unlockedMatches(item);
    if (!matches.ok())
        return matches.error();
    for (SecretItem *found : matches->unlocked) {
        // Starts as null for each item, as GLib requires of an error location.
        GError *raw = nullptr;
        const gboolean done = operation(found, &raw);
        GErrorPtr error(raw);
        if (!done)
            return failure(error.get());
    }
    return {};
}

SecretValuePtr textValue(const QString &password)
{
    const QByteArray utf8 = password.toUtf8();
    // The length is passed explicitly, so a null character inside the password does not cut it
    // short.
    return SecretValuePtr(secret_value_new(utf8.constData(), utf8.size(), "text/plain"));
}

QByteArray labelFor(const InternetPasswordItem &item)
{
    // The label is only for display and plays no part in searching, for example "ftpuser@box
    // (ftp)". Filling the three places in one arg() call keeps a "%1" inside an account name from
    // being replaced in turn.
    return QStringLiteral("%1@%2 (%3)").arg(item.account, item.server, item.protocol).toUtf8();
}

} // namespace

namespace Keychain {

// These literals are part of the search key: changing one would leave passwords stored earlier
// unfound. For the same host, this item and the storage item differ in account, protocol and
// authentication type, so neither matches the other.
InternetPasswordItem boxPasswordItem(const QString &boxMainHostName)
{
    return {boxMainHostName, QStringLiteral("FRITZ!Box"), QStringLiteral("http"), QStringLiteral("basic"), 0};
}

InternetPasswordItem storagePasswordItem(const QString &boxMainHostName)
{
    return {boxMainHostName, QStringLiteral("ftpuser"), QStringLiteral("ftp"), QStringLiteral("default"), 0};
}

Result<QString> findPassword(const InternetPasswordItem &item)
{
    Result<Matches> matches = unlockedMatches(item);
    if (!matches.ok())
        return matches.error();
    SecretItem *found = matches->unlocked.first();
    GError *raw = nullptr;
    // The search did not ask for secrets, only for items, so the secret has to be fetched now.
    const gboolean loaded = secret_item_load_secret_sync(found, nullptr, &raw);
    GErrorPtr error(raw);
    if (!loaded)
        return failure(error.get());
    SecretValuePtr value(secret_item_get_secret(found));
    // A load that reports success but leaves no secret is treated like a locked item.
    if (!value)
        return keychainError(QVXKeychainErrorLocked, QStringLiteral("KeychainLocked"));
    gsize length = 0;
    const gchar *bytes = secret_value_get(value.get(), &length);
    // The bytes belong to `value`, so they are copied, with the given length rather than up to a
    // null byte.
    const QByteArray utf8(bytes, qsizetype(length));
    QString text = QString::fromUtf8(utf8);
    // Decoding replaces invalid UTF-8 with U+FFFD, so encoding again reveals it: a lone byte FF
    // comes back as EF BF BD and differs. Without this test the caller would get a password that
    // was never stored.
    if (text.toUtf8() != utf8)
        return keychainError(QVXKeychainErrorFailed, QStringLiteral("KeychainNotText"));
    return text;
}

VoidResult addPassword(const InternetPasswordItem &item, const QString &password)
{
    // Uses allMatches() because a locked item is a duplicate too.
    Result<Matches> matches = allMatches(item);
    if (!matches.ok())
        return matches.error();
    // This must come before creating: SECRET_ITEM_CREATE_NONE does not replace an existing item
    // but would add a second one.
    if (matches->items)
        return keychainError(QVXKeychainErrorDuplicateItem, QStringLiteral("KeychainDuplicateItem"));

    GError *raw = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        matches->service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    GErrorPtr error(raw);
    if (error)
        return failure(error.get());
    // No collection and no error means that no keyring is set as the default.
    if (!collection)
        return keychainError(QVXKeychainErrorUnavailable, QStringLiteral("KeychainUnavailable"));
    // Storing into a locked keyring would ask the user to unlock it; report it instead.
    if (secret_collection_get_locked(collection.get()))
        return keychainError(QVXKeychainErrorLocked, QStringLiteral("KeychainLocked"));

    Attributes attributes = attributesOf(item);
    SecretValuePtr value = textValue(password);
    GObjectPtr<SecretItem> created(secret_item_create_sync(collection.get(), networkSchema(), attributes.get(),
                                                           labelFor(item).constData(), value.get(),
                                                           SECRET_ITEM_CREATE_NONE, nullptr, &raw));
    // `raw` was still null before the second call, since a first error would have returned above,
    // so it could be used again.
    error.reset(raw);
    if (!created)
        return failure(error.get());
    return {};
}

VoidResult changePassword(const InternetPasswordItem &item, const QString &password)
{
    // Built once and shared by all matches. Setting every unlocked copy matters because
    // findPassword() reads whichever comes first.
    SecretValuePtr value = textValue(password);
    return forEachUnlockedMatch(item, [&](SecretItem *found, GError **error) {
        return secret_item_set_secret_sync(found, value.get(), nullptr, error);
    });
}

VoidResult deletePassword(const InternetPasswordItem &item)
{
    // Every copy goes, so an older duplicate cannot come back on the next read.
    return forEachUnlockedMatch(item, [](SecretItem *found, GError **error) {
        return secret_item_delete_sync(found, nullptr, error);
    });
}

} // namespace Keychain
