#include "platform/linux/libsecret/SecretServiceEngine.h"

#include "platform/secrets/SecretStatus.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstring>
#include <string>

namespace tavrin::platform {
namespace {

const SecretSchema kSchema = {
    "com.kordel.tavrin.Secret",
    SECRET_SCHEMA_NONE,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The same attributes for searching, without the schema name: see isOurs.
const SecretSchema kSearchSchema = {
    kSchema.name,
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
    },
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Owners for the GLib objects of one call.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
};

struct ItemList {
    GList* items = nullptr;
    ItemList() = default;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
};

struct AttributeTable {
    GHashTable* table;
    ~AttributeTable() {
        if (table) g_hash_table_unref(table);
    }
};

// Whether a found item was stored under our schema. Searches do not name
// the schema, because gnome-keyring shows the items of a locked keyring that
// it has read from disk (every locked keyring once the daemon has started,
// and one whose file changed under it) with hashed attribute values and the
// generic schema name: a search naming our schema misses them, and a locked
// secret would then pass for a missing one, be replaced, or be "removed"
// without being touched. Such an item keeps the MD5 digest of its real
// schema name, which tells ours from other programs' until it is unlocked.
bool isOurs(SecretItem* item) {
    AttributeTable attributes{secret_item_get_attributes(item)};
    if (attributes.table == nullptr) return false;
    const auto* name = static_cast<const char*>(g_hash_table_lookup(attributes.table, "xdg:schema"));
    if (name != nullptr && std::strcmp(name, kSchema.name) == 0) return true;
    const auto* hashed = static_cast<const char*>(g_hash_table_lookup(attributes.table, "gkr:compat:hashed:xdg:schema"));
    if (hashed == nullptr) return false;
    gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, kSchema.name, -1);
    const bool same = std::strcmp(hashed, digest) == 0;
    g_free(digest);
    return same;
}

// Drops the items that are not ours from the list.
void keepOurs(ItemList& found) {
    for (GList* node = found.items; node != nullptr;) {
        GList* next = node->next;
        if (!isOurs(static_cast<SecretItem*>(node->data))) {
            g_object_unref(node->data);
            found.items = g_list_delete_link(found.items, node);
        }
        node = next;
    }
}

struct ValueHolder {
    SecretValue* value = nullptr;
    ~ValueHolder() {
        if (value) secret_value_unref(value);
    }
};

// The attribute table names the item; the strings live in the Query.
struct Query {
    std::string service;
    std::string account;
    GHashTable* table;

    Query(std::string_view s, std::string_view a)
        : service(s), account(a), table(g_hash_table_new(g_str_hash, g_str_equal)) {
        g_hash_table_insert(table, const_cast<char*>("service"), service.data());
        g_hash_table_insert(table, const_cast<char*>("account"), account.data());
    }
    ~Query() { g_hash_table_unref(table); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // D-Bus strings must be UTF-8 without NUL bytes.
    bool isValid() const {
        auto ok = [](const std::string& s) {
            return s.find('\0') == std::string::npos && g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
        };
        return ok(service) && ok(account);
    }

    std::string label() const { return "Lomantis: " + service + " (" + account + ")"; }
};

std::int32_t statusOf(const GError* error) {
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
            case SECRET_ERROR_IS_LOCKED: return secret_status::kInteractionNotAllowed;
            case SECRET_ERROR_NO_SUCH_OBJECT: return secret_status::kItemNotFound;
            default: return secret_status::kInternal;
        }
    }
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) return secret_status::kUserCanceled;
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
            case G_DBUS_ERROR_ACCESS_DENIED:
            case G_DBUS_ERROR_AUTH_FAILED: return secret_status::kWritePermission;
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_NO_SERVER: return secret_status::kNotAvailable;
            default: return secret_status::kInternal;
        }
    }
    if (error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_TIMED_OUT ||
            error->code == G_IO_ERROR_NOT_FOUND) {
            return secret_status::kNotAvailable;
        }
    }
    return secret_status::kInternal;
}

std::unexpected<KeychainStoreError> failure(const GError* error) {
    return std::unexpected(KeychainStoreError::unexpectedStatus(statusOf(error)));
}

std::unexpected<KeychainStoreError> failure(std::int32_t status) {
    return std::unexpected(KeychainStoreError::unexpectedStatus(status));
}

class SecretServiceEngine final : public SecretEngine {
public:
    explicit SecretServiceEngine(SecretService* service) : service_(service) {}
    ~SecretServiceEngine() override { g_object_unref(service_); }
    SecretServiceEngine(const SecretServiceEngine&) = delete;
    SecretServiceEngine& operator=(const SecretServiceEngine&) = delete;

    std::expected<void, KeychainStoreError> store(std::string_view service, std::string_view account,
                                                  std::span<const std::uint8_t> secret) override {
        Query query(service, account);
        if (!query.isValid()) return std::unexpected(KeychainStoreError::invalidData());
        ValueHolder value{secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                           static_cast<gssize>(secret.size()), "text/plain")};
        ErrorHolder error;
        // Replaces an item with the same attributes in that collection.
        const gboolean stored = secret_service_store_sync(service_, &kSchema, query.table, SECRET_COLLECTION_DEFAULT,
                                                          query.label().c_str(), value.value, nullptr, &error.error);
        if (!stored) return error.error ? failure(error.error) : failure(secret_status::kInternal);
        return {};
    }

    std::expected<std::optional<Bytes>, KeychainStoreError> lookup(std::string_view service,
                                                                   std::string_view account) override {
        Query query(service, account);
        if (!query.isValid()) return std::unexpected(KeychainStoreError::invalidData());
        // Searching ourselves rather than through secret_service_lookup: that
        // call reports an item whose unlock prompt was dismissed as missing,
        // and a caller could then replace a secret it merely failed to read.
        ItemList found;
        if (auto searched = search(query, found); !searched) return std::unexpected(searched.error());
        if (found.items == nullptr) return std::optional<Bytes>();

        // An unlocked copy is read without asking to unlock anything.
        auto* item = static_cast<SecretItem*>(found.items->data);
        for (GList* node = found.items; node != nullptr; node = node->next) {
            if (!secret_item_get_locked(static_cast<SecretItem*>(node->data))) {
                item = static_cast<SecretItem*>(node->data);
                break;
            }
        }
        if (secret_item_get_locked(item)) {
            GList one{item, nullptr, nullptr};
            if (auto unlocked = unlock(&one); !unlocked) return std::unexpected(unlocked.error());
            if (secret_item_get_locked(item)) return failure(secret_status::kUserCanceled);
        }
        ErrorHolder error;
        if (!secret_item_load_secret_sync(item, nullptr, &error.error)) {
            return error.error ? failure(error.error) : failure(secret_status::kInternal);
        }
        ValueHolder value{secret_item_get_secret(item)};
        if (value.value == nullptr) return failure(secret_status::kInternal);
        gsize length = 0;
        const gchar* data = secret_value_get(value.value, &length);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
        return std::optional<Bytes>(Bytes(bytes, bytes + length));
    }

    std::expected<bool, KeychainStoreError> exists(std::string_view service, std::string_view account) override {
        Query query(service, account);
        if (!query.isValid()) return std::unexpected(KeychainStoreError::invalidData());
        // No unlocking, no secrets: the daemon answers from the item
        // attributes and never prompts. Locked items are listed too.
        ItemList found;
        if (auto searched = search(query, found); !searched) return std::unexpected(searched.error());
        return found.items != nullptr;
    }

    std::expected<void, KeychainStoreError> erase(std::string_view service, std::string_view account) override {
        Query query(service, account);
        if (!query.isValid()) return std::unexpected(KeychainStoreError::invalidData());
        // Not secret_service_clear: it skips items it could not unlock and
        // then reports that there was nothing to delete, so a secret in a
        // locked collection would survive a "successful" removal.
        ItemList found;
        if (auto searched = search(query, found); !searched) return std::unexpected(searched.error());
        if (found.items == nullptr) return {};

        // Ask once for every locked one, then delete what is unlocked. The
        // service refuses to delete an item locked again in between
        // (IsLocked), which fails the removal as well.
        ItemList locked;
        for (GList* node = found.items; node != nullptr; node = node->next) {
            if (secret_item_get_locked(static_cast<SecretItem*>(node->data))) {
                locked.items = g_list_prepend(locked.items, g_object_ref(node->data));
            }
        }
        if (locked.items != nullptr) {
            if (auto unlocked = unlock(locked.items); !unlocked) return std::unexpected(unlocked.error());
        }
        bool leftLocked = false;
        for (GList* node = found.items; node != nullptr; node = node->next) {
            auto* item = static_cast<SecretItem*>(node->data);
            if (secret_item_get_locked(item)) {
                leftLocked = true;
                continue;
            }
            ErrorHolder deleteError;
            if (!secret_item_delete_sync(item, nullptr, &deleteError.error)) {
                if (deleteError.error && statusOf(deleteError.error) == secret_status::kItemNotFound) continue;
                return deleteError.error ? failure(deleteError.error) : failure(secret_status::kInternal);
            }
        }
        if (leftLocked) return failure(secret_status::kUserCanceled);
        return {};
    }

private:
    // Every item of ours with the query's attributes, locked ones included;
    // nothing is unlocked and no secret is loaded.
    std::expected<void, KeychainStoreError> search(const Query& query, ItemList& found) {
        ErrorHolder error;
        found.items = secret_service_search_sync(service_, &kSearchSchema, query.table, SECRET_SEARCH_ALL, nullptr,
                                                 &error.error);
        if (error.error) return failure(error.error);
        keepOurs(found);
        return {};
    }

    // Asks the service to unlock the items, which may prompt. libsecret
    // marks the ones the service reports unlocked as such; a dismissed
    // prompt unlocks nothing and is no error.
    std::expected<void, KeychainStoreError> unlock(GList* items) {
        ErrorHolder error;
        secret_service_unlock_sync(service_, items, nullptr, nullptr, &error.error);
        if (error.error) return failure(error.error);
        return {};
    }

    SecretService* service_;
};

}  // namespace

std::expected<std::unique_ptr<SecretEngine>, KeychainStoreError> makeSecretServiceEngine() {
    ErrorHolder error;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error.error);
    if (service == nullptr) {
        return std::unexpected(KeychainStoreError::unexpectedStatus(
            error.error ? statusOf(error.error) == secret_status::kInternal ? secret_status::kNotAvailable
                                                                           : statusOf(error.error)
                        : secret_status::kNotAvailable));
    }
    return std::unique_ptr<SecretEngine>(new SecretServiceEngine(service));
}

}  // namespace tavrin::platform
