#include "platform/linux/libsecret/SecretServiceModule.h"

#include "core/secrets/SecretStatus.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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

// The contexts of the calls now waiting, and whether waiting has been given
// up for good (the program is ending): abandoning wakes every waiting call,
// which then leaves its call behind as one past its limit, and every later
// call fails at once without being started.
struct SecretServiceWaits {
    std::mutex lock;
    bool abandoned = false;
    std::vector<GMainContext*> waiting;

    static SecretServiceWaits& shared() {
        static SecretServiceWaits* instance = new SecretServiceWaits;  // never destroyed: threads may be waiting at exit
        return *instance;
    }
    // False when waiting was abandoned; the context is then not listed.
    bool enter(GMainContext* context) {
        std::lock_guard guard(lock);
        if (abandoned) return false;
        waiting.push_back(context);
        return true;
    }
    void leave(GMainContext* context) {
        std::lock_guard guard(lock);
        waiting.erase(std::ranges::find(waiting, context));
    }
    bool isAbandoned() {
        std::lock_guard guard(lock);
        return abandoned;
    }
};

// One asynchronous libsecret call run to its end on a main context of the
// calling thread's own, for at most `limit`. Past the limit a plain call is
// cancelled, which ends it at once, and one that still has not ended after
// a short grace is left behind with its context. A call that may be waiting
// for an unlock prompt is left behind at the limit without being
// cancelled: cancelling dismisses the prompt, and gnome-keyring drops off
// the bus when a prompt is dismissed while its prompter is not answering;
// the prompt stays up for the user, and an unlock answered later serves the
// next call. Either way the caller never waits much longer than the limit.
// A call left behind keeps the little it holds until the process ends; its
// late result is never looked at.
class BoundedCall {
public:
    enum class AtLimit { cancel, leave };

    explicit BoundedCall(std::chrono::milliseconds limit, AtLimit atLimit = AtLimit::cancel)
        : limit_(limit), atLimit_(atLimit), state_(new State{g_main_context_new()}),
          cancellable_(g_cancellable_new()) {}
    ~BoundedCall() {
        g_object_unref(cancellable_);
        release(state_);
    }
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    bool expired() const { return expired_; }

    // Starts the call with `start(cancellable, callback, data)` and waits
    // for it; the result (nothing when it was left behind) is for the
    // call's _finish function.
    template <class Start>
    GAsyncResult* run(Start&& start) {
        auto& waits = SecretServiceWaits::shared();
        if (!waits.enter(state_->context)) {
            expired_ = true;
            return nullptr;
        }
        g_main_context_push_thread_default(state_->context);
        ++state_->references;  // the callback's
        start(cancellable_, &BoundedCall::finished, static_cast<gpointer>(state_));
        const auto began = std::chrono::steady_clock::now();
        auto deadline = began + limit_;
        while (!state_->done) {
            if (waits.isAbandoned()) {
                expired_ = true;
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                const bool leave = expired_ || atLimit_ == AtLimit::leave;
                expired_ = true;
                if (leave) break;
                g_cancellable_cancel(cancellable_);
                deadline = now + kGrace;
                continue;
            }
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            GSource* timer = g_timeout_source_new(static_cast<guint>(wait.count()));
            g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(timer, state_->context);
            g_main_context_iteration(state_->context, TRUE);
            g_source_destroy(timer);
            g_source_unref(timer);
        }
        g_main_context_pop_thread_default(state_->context);
        waits.leave(state_->context);
        return state_->done ? state_->result : nullptr;
    }

private:
    static constexpr std::chrono::milliseconds kGrace{250};

    struct State {
        GMainContext* context;
        int references = 1;
        bool done = false;
        GAsyncResult* result = nullptr;
    };

    static void release(State* state) {
        if (--state->references > 0) return;
        if (state->result) g_object_unref(state->result);
        g_main_context_unref(state->context);
        delete state;
    }

    static void finished(GObject*, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<State*>(data);
        state->result = G_ASYNC_RESULT(g_object_ref(result));
        state->done = true;
        release(state);
    }

    std::chrono::milliseconds limit_;
    AtLimit atLimit_;
    State* state_;
    GCancellable* cancellable_;
    bool expired_ = false;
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

// The failure of a call made under `deadline`: one cut short by it fails
// with `late` (the keyring did not answer in time, or nobody answered its
// prompt), not as a dismissed prompt.
std::unexpected<KeychainStoreError> failure(const BoundedCall& call, const GError* error, std::int32_t late) {
    if (call.expired()) return failure(late);
    return error ? failure(error) : failure(secret_status::kInternal);
}

class SecretServiceEngine final : public SecretEngine {
public:
    // Calls that may show an unlock prompt wait as long as a person
    // answering it could take, the others as long as a daemon that answers
    // at all does. Past that the call is cancelled (a prompt shown for it is
    // dismissed) and fails.
    SecretServiceEngine(SecretService* service, SecretServiceLimits limits) : service_(service), limits_(limits) {}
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
        // Replaces an item with the same attributes in that collection; a
        // locked collection is unlocked first, which may prompt.
        BoundedCall call(limits_.prompt, BoundedCall::AtLimit::leave);
        GAsyncResult* result = call.run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_service_store(service_, &kSchema, query.table, SECRET_COLLECTION_DEFAULT, query.label().c_str(),
                                 value.value, cancellable, done, data);
        });
        const gboolean stored = result && secret_service_store_finish(service_, result, &error.error);
        if (!stored) return failure(call, error.error, secret_status::kInteractionNotAllowed);
        return {};
    }

    std::expected<std::optional<Bytes>, KeychainStoreError> lookup(std::string_view service,
                                                                   std::string_view account) override {
        return find(service, account, true);
    }

    std::expected<std::optional<Bytes>, KeychainStoreError> lookupWithoutPrompt(std::string_view service,
                                                                                std::string_view account) override {
        return find(service, account, false);
    }

private:
    // Searching ourselves rather than through secret_service_lookup: that
    // call reports an item whose unlock prompt was dismissed as missing,
    // and a caller could then replace a secret it merely failed to read.
    // Without `prompt`, a locked item fails with kInteractionNotAllowed.
    std::expected<std::optional<Bytes>, KeychainStoreError> find(std::string_view service, std::string_view account,
                                                                 bool prompt) {
        Query query(service, account);
        if (!query.isValid()) return std::unexpected(KeychainStoreError::invalidData());
        ItemList found;
        if (auto searched = search(query, found); !searched) return std::unexpected(searched.error());
        if (found.items == nullptr) return std::optional<Bytes>();

        SecretItem* item = firstUnlocked(found);
        if (item == nullptr) {
            if (!prompt) return failure(secret_status::kInteractionNotAllowed);
            item = static_cast<SecretItem*>(found.items->data);
            GList one{item, nullptr, nullptr};
            if (auto unlocked = unlock(&one); !unlocked) return std::unexpected(unlocked.error());
            if (secret_item_get_locked(item)) return failure(secret_status::kUserCanceled);
        }
        return load(item);
    }

    // An unlocked copy is read without asking to unlock anything.
    static SecretItem* firstUnlocked(const ItemList& found) {
        for (GList* node = found.items; node != nullptr; node = node->next) {
            if (!secret_item_get_locked(static_cast<SecretItem*>(node->data))) return static_cast<SecretItem*>(node->data);
        }
        return nullptr;
    }

    std::expected<std::optional<Bytes>, KeychainStoreError> load(SecretItem* item) {
        ErrorHolder error;
        BoundedCall call(limits_.call);
        GAsyncResult* result = call.run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_item_load_secret(item, cancellable, done, data);
        });
        if (!result || !secret_item_load_secret_finish(item, result, &error.error)) {
            return failure(call, error.error, secret_status::kNotAvailable);
        }
        ValueHolder value{secret_item_get_secret(item)};
        if (value.value == nullptr) return failure(secret_status::kInternal);
        gsize length = 0;
        const gchar* data = secret_value_get(value.value, &length);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
        return std::optional<Bytes>(Bytes(bytes, bytes + length));
    }

public:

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
            BoundedCall call(limits_.call);
            GAsyncResult* result = call.run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
                secret_item_delete(item, cancellable, done, data);
            });
            if (!result || !secret_item_delete_finish(item, result, &deleteError.error)) {
                if (!call.expired() && deleteError.error &&
                    statusOf(deleteError.error) == secret_status::kItemNotFound) {
                    continue;
                }
                return failure(call, deleteError.error, secret_status::kNotAvailable);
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
        BoundedCall call(limits_.call);
        GAsyncResult* result = call.run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_service_search(service_, &kSearchSchema, query.table, SECRET_SEARCH_ALL, cancellable, done, data);
        });
        if (result) found.items = secret_service_search_finish(service_, result, &error.error);
        if (!result || error.error) return failure(call, error.error, secret_status::kNotAvailable);
        keepOurs(found);
        return {};
    }

    // Asks the service to unlock the items, which may prompt. libsecret
    // marks the ones the service reports unlocked as such; a dismissed
    // prompt unlocks nothing and is no error. A prompt nobody answers within
    // the limit is dismissed and leaves the items locked.
    std::expected<void, KeychainStoreError> unlock(GList* items) {
        ErrorHolder error;
        BoundedCall call(limits_.prompt, BoundedCall::AtLimit::leave);
        GAsyncResult* result = call.run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            secret_service_unlock(service_, items, cancellable, done, data);
        });
        if (result) secret_service_unlock_finish(service_, result, nullptr, &error.error);
        if (!result || error.error) return failure(call, error.error, secret_status::kInteractionNotAllowed);
        return {};
    }

    SecretService* service_;
    SecretServiceLimits limits_;
};

}  // namespace

void abandonSecretServiceWaits() {
    auto& waits = SecretServiceWaits::shared();
    std::lock_guard guard(waits.lock);
    waits.abandoned = true;
    for (GMainContext* context : waits.waiting) g_main_context_wakeup(context);
}

namespace {

constexpr const char* kSecretServiceName = "org.freedesktop.secrets";

// One call to the session bus itself, within `limit`; its reply or nothing.
GVariant* askTheBus(GDBusConnection* bus, const char* method, GVariant* parameters, std::chrono::milliseconds limit) {
    BoundedCall call(limit);
    GAsyncResult* result = call.run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
                               parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable, done, data);
    });
    return result ? g_dbus_connection_call_finish(bus, result, nullptr) : nullptr;
}

// The session bus, within `limit`; null when there is none.
GDBusConnection* sessionBus(std::chrono::milliseconds limit) {
    BoundedCall connect(limit);
    GAsyncResult* connected = connect.run([](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable, done, data);
    });
    return connected ? g_bus_get_finish(connected, nullptr) : nullptr;
}

// Whether a program owns the keyring's name on the bus now (answering or not).
bool keyringNameIsOwned(GDBusConnection* bus, std::chrono::milliseconds limit) {
    bool owned = false;
    if (GVariant* reply = askTheBus(bus, "NameHasOwner", g_variant_new("(s)", kSecretServiceName), limit)) {
        gboolean has = FALSE;
        g_variant_get(reply, "(b)", &has);
        owned = has;
        g_variant_unref(reply);
    }
    return owned;
}

// Whether a keyring runs on the session bus or the bus can start one. Where
// neither holds, libsecret would make a service object over nothing (and
// complain on the standard error while loading its collections): the
// answer is given here instead, at once.
bool keyringCanAnswer(std::chrono::milliseconds limit) {
    GDBusConnection* bus = sessionBus(limit);
    if (bus == nullptr) return false;
    bool answers = keyringNameIsOwned(bus, limit);
    if (!answers) {
        if (GVariant* names = askTheBus(bus, "ListActivatableNames", nullptr, limit)) {
            const gchar** list = nullptr;
            g_variant_get(names, "(^a&s)", &list);
            for (const gchar** name = list; name && *name && !answers; ++name) {
                answers = std::strcmp(*name, kSecretServiceName) == 0;
            }
            g_free(list);
            g_variant_unref(names);
        }
    }
    g_object_unref(bus);
    return answers;
}

// Why a keyring that was there to ask gave no answer in time: a program
// holds its name and does not answer (hung, or stopped), or none took the
// name (the one the bus started never came up).
SecretServiceState silentKeyring(std::chrono::milliseconds limit) {
    GDBusConnection* bus = sessionBus(limit);
    if (bus == nullptr) return SecretServiceState::absent;
    const bool owned = keyringNameIsOwned(bus, limit);
    g_object_unref(bus);
    return owned ? SecretServiceState::unresponsive : SecretServiceState::absent;
}

// Whether any item of ours is locked; nothing when the service did not answer.
// Every item is listed (no schema: libsecret refuses an empty attribute
// table under one) and ours are kept, as for any search.
std::optional<bool> holdsALockedItemOfOurs(SecretService* service, std::chrono::milliseconds limit) {
    AttributeTable everything{g_hash_table_new(g_str_hash, g_str_equal)};
    ErrorHolder error;
    ItemList found;
    BoundedCall call(limit);
    GAsyncResult* result = call.run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_search(service, nullptr, everything.table, SECRET_SEARCH_ALL, cancellable, done, data);
    });
    if (result) found.items = secret_service_search_finish(service, result, &error.error);
    if (!result || error.error) return std::nullopt;
    keepOurs(found);
    for (GList* node = found.items; node != nullptr; node = node->next) {
        if (secret_item_get_locked(static_cast<SecretItem*>(node->data))) return true;
    }
    return false;
}

// Whether the default collection is locked; false where there is none.
std::optional<bool> defaultCollectionIsLocked(SecretService* service, std::chrono::milliseconds limit) {
    ErrorHolder error;
    BoundedCall call(limit);
    GAsyncResult* result = call.run([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, done,
                                    data);
    });
    if (!result) return std::nullopt;
    SecretCollection* collection = secret_collection_for_alias_finish(result, &error.error);
    if (collection == nullptr) return error.error ? std::nullopt : std::optional<bool>(false);
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    return locked;
}

}  // namespace

SecretServiceState probeSecretService(SecretServiceLimits limits) {
    if (!keyringCanAnswer(limits.call)) return SecretServiceState::absent;
    ErrorHolder error;
    BoundedCall call(limits.call);
    GAsyncResult* result = call.run([](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_get(SECRET_SERVICE_NONE, cancellable, done, data);
    });
    SecretService* service = result ? secret_service_get_finish(result, &error.error) : nullptr;
    if (service == nullptr) return silentKeyring(limits.call);
    const auto lockedItem = holdsALockedItemOfOurs(service, limits.call);
    const auto lockedDefault = lockedItem && !*lockedItem ? defaultCollectionIsLocked(service, limits.call)
                                                           : std::optional<bool>(false);
    g_object_unref(service);
    if (!lockedItem || !lockedDefault) return silentKeyring(limits.call);
    return *lockedItem || *lockedDefault ? SecretServiceState::locked : SecretServiceState::unlocked;
}

std::expected<std::unique_ptr<SecretEngine>, KeychainStoreError> makeSecretServiceEngine(SecretServiceLimits limits) {
    if (!keyringCanAnswer(limits.call)) return failure(secret_status::kNotAvailable);
    ErrorHolder error;
    BoundedCall call(limits.call);
    GAsyncResult* result = call.run([](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_get(SECRET_SERVICE_LOAD_COLLECTIONS, cancellable, done, data);
    });
    SecretService* service = result ? secret_service_get_finish(result, &error.error) : nullptr;
    if (service == nullptr) {
        // A keyring that does not answer in time is as good as none.
        if (call.expired() || error.error == nullptr) return failure(secret_status::kNotAvailable);
        const std::int32_t status = statusOf(error.error);
        return failure(status == secret_status::kInternal ? secret_status::kNotAvailable : status);
    }
    return std::unique_ptr<SecretEngine>(new SecretServiceEngine(service, limits));
}

}  // namespace tavrin::platform

// The module's one exported function.
extern "C" __attribute__((visibility("default"))) const tavrin::platform::SecretServiceFunctions*
lomantis_secret_service() {
    static const tavrin::platform::SecretServiceFunctions functions{
        [](tavrin::platform::SecretServiceLimits limits) { return tavrin::platform::makeSecretServiceEngine(limits); },
        [](tavrin::platform::SecretServiceLimits limits) { return tavrin::platform::probeSecretService(limits); },
        [] { tavrin::platform::abandonSecretServiceWaits(); },
    };
    return &functions;
}
