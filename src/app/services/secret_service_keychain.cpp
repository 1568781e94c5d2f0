/*
 * Stores, reads, changes and deletes secrets in the desktop's Secret Service through libsecret's
 * blocking calls. Each operation first goes through connect(), which opens the service and its
 * default collection once and keeps them in m_connection. Items are then looked up by service and
 * account, and GLib errors are turned into a KeychainStatus by statusFor(). Small holder structs
 * release the GLib objects on every return path. The calls block, and an unlock may wait for the
 * user's answer to a prompt.
 */
#include "app/services/secret_service_keychain.h"

#include <libsecret/secret.h>

#include "engine/text/qv_strings.h"

namespace quorvane::app {

namespace {

// The two attributes form an item's identity, and the entry with the null name ends the list.
// Changing either name would make stored items impossible to find.
const SecretSchema& itemSchema() {
    // Items are found by their attributes alone, so an item written by an older build with another
    // schema name is still the same item.
    static const SecretSchema schema = {
        keychainServiceName,
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return schema;
}

// Owns the GError a call may leave behind. It starts as null because GLib requires that of an
// error location, and each holder serves one call at a time.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) {
            g_error_free(error);
        }
    }
    std::string message() const { return error && error->message ? error->message : std::string(); }
};

std::string unavailableCause() {
    return QVStrings::text("keychain.cause.unavailable", "In dieser Sitzung ist kein Schlüsselbund (Secret Service) "
                                                         "erreichbar");
}

// An unreachable store is reported under the code missingEntitlement, which state() turns into
// State::unavailable.
KeychainStatus unavailable(std::string message = {}) {
    return {KeychainCode::missingEntitlement, std::move(message), unavailableCause()};
}

KeychainStatus lockedStatus() {
    return {KeychainCode::locked, "the default collection is locked",
            QVStrings::text("keychain.cause.locked", "Der Schlüsselbund ist gesperrt")};
}

// The German cause of a failure the service reported; its own message stays for the log.
std::string causeOf(const GError* error) {
    // These codes come from different error domains, since the same refusal can be raised by the
    // bus, by the service or by GIO. g_error_matches() compares domain and code together.
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED)) {
        return QVStrings::text("keychain.cause.denied", "Der Schlüsselbund hat den Zugriff verweigert");
    }
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        return QVStrings::text("keychain.cause.timed_out", "Der Schlüsselbund hat nicht rechtzeitig geantwortet");
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return QVStrings::text("keychain.cause.cancelled", "Die Anfrage an den Schlüsselbund wurde abgebrochen");
    }
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)) {
        return QVStrings::text("keychain.cause.gone", "Der Eintrag ist im Schlüsselbund nicht mehr vorhanden");
    }
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_PROTOCOL) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS)) {
        return QVStrings::text("keychain.cause.protocol", "Der Schlüsselbund hat unerwartet geantwortet");
    }
    return QVStrings::text("keychain.cause.service", "Der Schlüsselbund hat einen Fehler gemeldet");
}

// A service that went away means the store is unavailable, a collection locked meanwhile that it is
// locked; anything else is a failure with its German cause and the service's own message.
KeychainStatus statusFor(const GError* error) {
    // A call can fail without filling in an error; this still yields a failure code, so it can't
    // be taken for success.
    if (!error) {
        return {KeychainCode::internalComponent, {}, {}};
    }
    // Checked ahead of the general failure, so a collection that was locked after connect() looks
    // the same to the caller as one found locked.
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return lockedStatus();
    }
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) {
        return unavailable(error->message ? error->message : "");
    }
    return {KeychainCode::internalComponent, error->message ? error->message : "", causeOf(error)};
}

// The lookup table for one account. It is made without free functions and merely borrows its
// strings, so the account passed in must outlive it.
struct Attributes {
    GHashTable* table;
    explicit Attributes(const std::string& account) : table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(keychainServiceName));
        g_hash_table_insert(table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// Owns both the list and one reference on each item. A null list is a valid empty one, so nothing
// special is needed after a failed search.
struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// Wraps the text in a SecretValue with its length given, so a NUL inside the text doesn't cut it
// short. Copying is disabled because two owners would drop the same reference twice.
struct Value {
    SecretValue* value;
    explicit Value(const std::string& text)
        : value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain")) {}
    ~Value() { secret_value_unref(value); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
};

} // namespace

// Holds one reference on each of the three objects. The null checks in the destructor matter
// because connect() may give up halfway and discard a partly filled connection.
struct SecretServiceKeychain::Connection {
    GDBusConnection* bus = nullptr;
    SecretService* service = nullptr;
    SecretCollection* collection = nullptr;
    bool locked = false;

    ~Connection() {
        if (collection) {
            g_object_unref(collection);
        }
        if (service) {
            g_object_unref(service);
        }
        if (bus) {
            g_object_unref(bus);
        }
    }

    // The account's items in the default collection, their secrets loaded when asked.
    KeychainStatus search(const std::string& account, bool loadSecrets, ItemList& found) const {
        const Attributes attributes(account);
        ErrorHolder error;
        // SECRET_SEARCH_ALL returns each match instead of the first, so update() and remove() also
        // reach duplicates. Secrets are loaded on request, which copy() alone needs.
        const auto flags =
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
        found.items =
            secret_collection_search_sync(collection, &itemSchema(), attributes.table, flags, nullptr, &error.error);
        // The error is tested before the list, because a null list also stands for a search that
        // worked and found nothing.
        if (error.error) {
            return statusFor(error.error);
        }
        // An empty result becomes itemNotFound, so after success callers can rely on at least one
        // item.
        return found.items ? KeychainStatus{} : KeychainStatus{KeychainCode::itemNotFound, {}, {}};
    }
};

SecretServiceKeychain::SecretServiceKeychain() = default;

SecretServiceKeychain::~SecretServiceKeychain() = default;

KeychainStatus SecretServiceKeychain::connect(bool unlock) {
    // The connection is stored once it is complete. A failed attempt leaves m_connection empty,
    // and the next call starts again from the beginning.
    if (!m_connection) {
        auto connection = std::make_unique<Connection>();
        ErrorHolder error;
        // Opening a session now prepares the channel over which secrets are transferred later.
        connection->service =
            secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error.error);
        if (!connection->service) {
            return unavailable(error.message());
        }
        // A session bus that goes away must not end the process: the store then reports unavailable.
        connection->bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(connection->service));
        if (connection->bus) {
            // The proxy merely lends its connection, so a reference is taken here to match the
            // unref in the destructor.
            g_object_ref(connection->bus);
            g_dbus_connection_set_exit_on_close(connection->bus, FALSE);
        }
        connection->collection = secret_collection_for_alias_sync(connection->service, "default",
                                                                  SECRET_COLLECTION_NONE, nullptr, &error.error);
        if (!connection->collection) {
            // No default collection: creating one would ask the user for a new keyring password.
            return unavailable(error.message());
        }
        // The lock state is read when connecting; after that, the flag changes through the unlock
        // below.
        connection->locked = secret_collection_get_locked(connection->collection);
        m_connection = std::move(connection);
    }
    if (m_connection->locked && unlock && !m_unlockTried) {
        // Set before the call, so a dismissed or failed prompt is not shown again by the next
        // operation; that one gets the locked status instead.
        m_unlockTried = true;
        // The Secret Service shows the desktop's unlock prompt; a dismissed prompt unlocks nothing.
        GList* objects = g_list_append(nullptr, m_connection->collection);
        GList* unlocked = nullptr;
        ErrorHolder error;
        secret_service_unlock_sync(m_connection->service, objects, nullptr, &unlocked, &error.error);
        // One collection was passed in, so a non-empty result means it was unlocked. A dismissed
        // prompt and an error both leave the list empty and the flag true.
        m_connection->locked = g_list_length(unlocked) == 0;
        // `objects` borrows the collection, so just its list cells are freed; `unlocked` holds
        // references that have to be dropped with it.
        g_list_free(objects);
        g_list_free_full(unlocked, g_object_unref);
    }
    return m_connection->locked ? lockedStatus() : KeychainStatus{};
}

SecretServiceKeychain::State SecretServiceKeychain::state() {
    // Passing false keeps a mere status query from raising the unlock prompt.
    const KeychainStatus status = connect(false);
    if (status.code == KeychainCode::success) {
        return State::available;
    }
    return status.code == KeychainCode::locked ? State::locked : State::unavailable;
}

KeychainStatus SecretServiceKeychain::update(const std::string& account, const std::string& value) {
    if (KeychainStatus status = connect(); status.code != KeychainCode::success) {
        return status;
    }
    ItemList found;
    // When nothing matches, the caller gets itemNotFound; no item is created here, that is left to
    // add().
    if (KeychainStatus status = m_connection->search(account, false, found); status.code != KeychainCode::success) {
        return status;
    }
    const Value secret(value);
    // Writes the new value to each match, so duplicates don't keep an old one. The first failure
    // ends the loop, with the items before it already changed.
    for (GList* entry = found.items; entry; entry = entry->next) {
        ErrorHolder error;
        if (!secret_item_set_secret_sync(static_cast<SecretItem*>(entry->data), secret.value, nullptr, &error.error)) {
            return statusFor(error.error);
        }
    }
    return {};
}

KeychainStatus SecretServiceKeychain::add(const std::string& account, const std::string& label,
                                          const std::string& value) {
    if (KeychainStatus status = connect(); status.code != KeychainCode::success) {
        return status;
    }
    const Attributes attributes(account);
    const Value secret(value);
    ErrorHolder error;
    // With SECRET_ITEM_CREATE_REPLACE, an item with the same attributes is overwritten, so adding
    // an account twice doesn't leave two entries.
    SecretItem* item = secret_item_create_sync(m_connection->collection, &itemSchema(), attributes.table, label.c_str(),
                                               secret.value, SECRET_ITEM_CREATE_REPLACE, nullptr, &error.error);
    if (!item) {
        return statusFor(error.error);
    }
    // Gives up the local handle; the stored item is not affected.
    g_object_unref(item);
    return {};
}

KeychainStatus SecretServiceKeychain::copy(const std::string& account, std::string& value) {
    if (KeychainStatus status = connect(); status.code != KeychainCode::success) {
        return status;
    }
    ItemList found;
    if (KeychainStatus status = m_connection->search(account, true, found); status.code != KeychainCode::success) {
        return status;
    }
    // search() succeeded, so the list has a first entry. With several matches the first one's
    // secret is returned.
    SecretValue* secret = secret_item_get_secret(static_cast<SecretItem*>(found.items->data));
    if (!secret) {
        return {KeychainCode::internalComponent, "the item's secret could not be loaded",
                QVStrings::text("keychain.cause.not_loaded", "Der Schlüssel ließ sich nicht aus dem Schlüsselbund "
                                                             "laden")};
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret, &length);
    // Copies by length, so a NUL inside the secret survives; missing bytes give an empty string.
    // The bytes belong to `secret`, so the copy has to come before the unref.
    value.assign(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(secret);
    return {};
}

KeychainStatus SecretServiceKeychain::remove(const std::string& account) {
    if (KeychainStatus status = connect(); status.code != KeychainCode::success) {
        return status;
    }
    ItemList found;
    if (KeychainStatus status = m_connection->search(account, false, found); status.code != KeychainCode::success) {
        return status;
    }
    // Deletes each match, as one left over would still be found by copy(). A failure stops the
    // loop, and items deleted before it stay deleted.
    for (GList* entry = found.items; entry; entry = entry->next) {
        ErrorHolder error;
        if (!secret_item_delete_sync(static_cast<SecretItem*>(entry->data), nullptr, &error.error)) {
            return statusFor(error.error);
        }
    }
    return {};
}

} // namespace quorvane::app
