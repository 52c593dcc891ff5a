// Runs against the gnome-keyring daemon of scripts/with-peers.sh: a private
// session bus whose default collection is unlocked and where no unlock prompt
// can be answered (the prompter fails at once).

#include "platform/linux/libsecret/SecretServiceEngine.h"

#include "core/base/Uuid.h"
#include "core/secrets/BoundedSecretStore.h"
#include "core/secrets/KeychainStore.h"
#include "core/stores/PersistenceKeys.h"
#include "core/secrets/SecretStatus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace tavrin {
namespace {

using ReadResult = std::expected<std::optional<std::string>, platform::SecretStoreError>;

using platform::KeychainStoreError;
using platform::SecretStoreError;
namespace status = platform::secret_status;

std::shared_ptr<platform::SecretEngine> connect() {
    auto engine = platform::makeSecretServiceEngine();
    if (!engine) {
        ADD_FAILURE() << "no Secret Service on the session bus (run under scripts/with-peers.sh): "
                      << describe(engine.error());
        return nullptr;
    }
    return std::shared_ptr<platform::SecretEngine>(std::move(*engine));
}

// Each test uses its own service so that parallel runs never meet.
std::string uniqueService() { return "com.kordel.tavrin.test." + Uuid::random().toLowerString(); }

struct Reply {
    GVariant* value;
    explicit Reply(GVariant* reply) : value(reply) {}
    ~Reply() {
        if (value) g_variant_unref(value);
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
};

// The file of a collection: gnome-keyring names it after the collection's
// identifier, which the object path carries with every byte other than a
// letter or digit escaped as "_xx".
std::filesystem::path keyringFile(std::string_view collectionPath) {
    std::string_view escaped = collectionPath.substr(collectionPath.rfind('/') + 1);
    std::string identifier;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '_' && i + 2 < escaped.size()) {
            identifier.push_back(static_cast<char>(std::stoi(std::string(escaped.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            identifier.push_back(escaped[i]);
        }
    }
    return std::filesystem::path(g_get_user_data_dir()) / "keyrings" / (identifier + ".keyring");
}

// Sets up what the engine is to find, speaking the Secret Service interface
// to the daemon directly. Failures are test failures; paths come back empty.
class Keyring {
public:
    Keyring() {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus_) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        openSession();
    }
    ~Keyring() {
        if (bus_) g_object_unref(bus_);
    }
    Keyring(const Keyring&) = delete;
    Keyring& operator=(const Keyring&) = delete;

    // A password-protected collection, unlocked. gnome-keyring's own
    // interface for that creates it without asking for the password
    // through a prompt.
    std::string createCollection() {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                              g_variant_new_string("Lomantis locked test"));
        Reply created = call("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                             "CreateWithMasterPassword",
                             g_variant_new("(@a{sv}@(oayays))", g_variant_builder_end(&properties),
                                           secret("a password nobody types")));
        return created.value ? path(created.value, 0) : std::string();
    }

    std::string createItem(const std::string& collection, const std::string& service, const std::string& account,
                           const char* schema) {
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&attributes, "{ss}", "service", service.c_str());
        g_variant_builder_add(&attributes, "{ss}", "account", account.c_str());
        g_variant_builder_add(&attributes, "{ss}", "xdg:schema", schema);
        GVariantBuilder item;
        g_variant_builder_init(&item, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&item, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string("test item"));
        g_variant_builder_add(&item, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                              g_variant_builder_end(&attributes));
        Reply stored = call(collection.c_str(), "org.freedesktop.Secret.Collection", "CreateItem",
                            g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&item), secret("a secret"), FALSE));
        return stored.value ? path(stored.value, 0) : std::string();
    }

    // Unlocks with the password, without a prompt, and deletes the
    // collection with everything in it.
    void remove(const std::string& collection) {
        openSession();  // a dismissed prompt may have ended the earlier one
        Reply unlocked = call("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                              "UnlockWithMasterPassword",
                              g_variant_new("(o@(oayays))", collection.c_str(), secret("a password nobody types")));
        EXPECT_TRUE(unlocked.value);
        Reply deleted = call(collection.c_str(), "org.freedesktop.Secret.Collection", "Delete", nullptr);
        EXPECT_TRUE(deleted.value);
    }

    void lock(const std::string& collection) {
        const char* objects[] = {collection.c_str(), nullptr};
        Reply locked = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                            g_variant_new("(^ao)", objects));
        EXPECT_TRUE(locked.value);
    }

    // Makes the daemon read the collection's file again. It looks at its
    // keyring files again, as a search makes it do, once their folder's time
    // changes, and reads again a file whose time changed.
    void readBackFromDisk(const std::string& collection) {
        const std::filesystem::path file = keyringFile(collection);
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        for (const std::filesystem::path& changed : {file, file.parent_path()}) {
            std::filesystem::last_write_time(changed, std::filesystem::last_write_time(changed) - std::chrono::hours(24));
        }
        GVariantBuilder query;
        g_variant_builder_init(&query, G_VARIANT_TYPE("a{ss}"));
        Reply searched = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
                              g_variant_new("(@a{ss})", g_variant_builder_end(&query)));
        EXPECT_TRUE(searched.value);
    }

    // The item's schema name as the daemon shows it; empty when it has none
    // or the item is gone.
    std::string schemaOf(const std::string& item) {
        Reply attributes = get(item, "Attributes");
        if (!attributes.value) return {};
        GVariant* table = nullptr;
        g_variant_get(attributes.value, "(v)", &table);
        const char* schema = nullptr;
        std::string name = g_variant_lookup(table, "xdg:schema", "&s", &schema) ? schema : "";
        g_variant_unref(table);
        return name;
    }

    bool exists(const std::string& item) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.secrets", item.c_str(), "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Label"), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
            nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        return reply != nullptr;
    }

private:
    void openSession() {
        Reply session = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                             g_variant_new("(sv)", "plain", g_variant_new_string("")));
        if (!session.value) return;
        GVariant* output = nullptr;
        const char* path = nullptr;
        g_variant_get(session.value, "(v&o)", &output, &path);
        g_variant_unref(output);
        session_ = path;
    }

    Reply call(const char* path, const char* interface, const char* method, GVariant* arguments) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.secrets", path, interface, method,
                                                      arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                                                      &error);
        if (!reply) {
            ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
        }
        return Reply(reply);
    }

    Reply get(const std::string& item, const char* property) {
        return call(item.c_str(), "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", "org.freedesktop.Secret.Item", property));
    }

    GVariant* secret(std::string_view value) {
        return g_variant_new("(o@ay@ays)", session_.c_str(), g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                             g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1),
                             "text/plain");
    }

    static std::string path(GVariant* reply, std::size_t index) {
        GVariant* child = g_variant_get_child_value(reply, index);
        std::string value = g_variant_get_string(child, nullptr);
        g_variant_unref(child);
        return value;
    }

    GDBusConnection* bus_ = nullptr;
    std::string session_;
};

// Stands in for the desktop's prompter while it lives: the keyring daemon's
// calls to it are never answered, as a prompt that nobody answers. Owns the
// prompter names on a connection of its own, so that they go (and the
// daemon's unanswered calls fail) when it closes.
class SilentPrompter {
public:
    SilentPrompter() {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (address) {
            bus_ = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            g_free(address);
        }
        if (!bus_) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        // Swallows every call made to it.
        filter_ = g_dbus_connection_add_filter(
            bus_,
            [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) -> GDBusMessage* {
                if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
                    g_strcmp0(g_dbus_message_get_sender(message), "org.freedesktop.DBus") != 0) {
                    g_object_unref(message);
                    return nullptr;
                }
                return message;
            },
            nullptr, nullptr);
        for (const char* name : {"org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter"}) {
            GVariant* reply = g_dbus_connection_call_sync(
                bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", name, 4u /* do not queue */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                10000, nullptr, &error);
            if (!reply) {
                ADD_FAILURE() << name << ": " << error->message;
                g_clear_error(&error);
                continue;
            }
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
            EXPECT_EQ(result, 1u) << name << " is taken";
        }
    }
    ~SilentPrompter() {
        if (!bus_) return;
        g_dbus_connection_remove_filter(bus_, filter_);
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    SilentPrompter(const SilentPrompter&) = delete;
    SilentPrompter& operator=(const SilentPrompter&) = delete;

private:
    GDBusConnection* bus_ = nullptr;
    guint filter_ = 0;
};

constexpr const char* kOurSchema = "com.kordel.tavrin.Secret";
constexpr const char* kDefaultCollection = "/org/freedesktop/secrets/aliases/default";

// How a keyring came to be locked. Locked while the daemon runs, its items
// keep their attributes in the clear; a locked keyring the daemon reads from
// disk (at its start, or when the file changes under it) shows its items
// with hashed attribute values and a generic schema name until unlocked.
enum class LockedKeyring { lockedInMemory, readBackFromDisk };

TEST(SecretServiceEngine, SavesReadsReplacesAndRemoves) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    KeychainStore store(engine);
    const std::string service = uniqueService();

    ASSERT_TRUE(store.save("first 密钥", service, "profile-api-key:1"));
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult("first 密钥"));
    EXPECT_EQ(store.contains(service, "profile-api-key:1"), true);
    ASSERT_TRUE(store.save("second", service, "profile-api-key:1"));  // replaces, never duplicates
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult("second"));
    EXPECT_EQ(store.contains(service, "profile-api-key:2"), false);  // the account is part of the key

    ASSERT_TRUE(store.remove(service, "profile-api-key:1"));
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult(std::nullopt));
    EXPECT_EQ(store.contains(service, "profile-api-key:1"), false);
}

TEST(SecretServiceEngine, MissingItemIsNothingNotAFailure) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    KeychainStore store(engine);
    const std::string service = uniqueService();
    EXPECT_EQ(store.read(service, "none"), ReadResult(std::nullopt));
    EXPECT_EQ(store.contains(service, "none"), false);
    EXPECT_TRUE(store.remove(service, "none"));
}

TEST(SecretServiceEngine, BytesThatAreNotTextReadAsUndecodable) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    const std::string service = uniqueService();
    ASSERT_TRUE(engine->store(service, "raw", Bytes{0xff, 0x00, 0xfe}));
    auto raw = engine->lookup(service, "raw");
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, std::optional<Bytes>(Bytes{0xff, 0x00, 0xfe}));
    KeychainStore store(engine);
    EXPECT_EQ(store.read(service, "raw").error(), SecretStoreError(KeychainStoreError::unexpectedStatus(status::kDecode)));
    EXPECT_TRUE(store.remove(service, "raw"));
}

TEST(SecretServiceEngine, LockedCollectionIsPresentButNeitherReadNorRemovedWithoutUnlocking) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    Keyring keyring;
    for (LockedKeyring how : {LockedKeyring::lockedInMemory, LockedKeyring::readBackFromDisk}) {
        SCOPED_TRACE(how == LockedKeyring::lockedInMemory ? "locked in memory" : "read back from disk");
        const std::string service = uniqueService();
        const std::string collection = keyring.createCollection();
        ASSERT_FALSE(collection.empty());
        const std::string item = keyring.createItem(collection, service, "result-hmac-v1", kOurSchema);
        ASSERT_FALSE(item.empty());
        keyring.lock(collection);
        if (how == LockedKeyring::readBackFromDisk) {
            keyring.readBackFromDisk(collection);
            ASSERT_NE(keyring.schemaOf(item), kOurSchema) << "the daemon did not read the locked keyring back";
        }
        KeychainStore store(engine);

        // Presence needs no unlock and so no prompt.
        EXPECT_EQ(store.contains(service, "result-hmac-v1"), true);
        // Reading asks to unlock; the prompt is dismissed here. That is a
        // failure, not a missing item.
        const SecretStoreError refused(KeychainStoreError::unexpectedStatus(status::kUserCanceled));
        const auto read = store.read(service, "result-hmac-v1");
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), refused);
        // Nor may a removal that could not reach the item report success.
        const auto removed = store.remove(service, "result-hmac-v1");
        ASSERT_FALSE(removed.has_value());
        EXPECT_EQ(removed.error(), refused);
        EXPECT_TRUE(keyring.exists(item));
        EXPECT_EQ(store.contains(service, "result-hmac-v1"), true);

        // A bounded presence check answers as well.
        BoundedSecretStore bounded(std::make_shared<KeychainStore>(engine), std::chrono::seconds(10));
        EXPECT_EQ(bounded.contains(service, "result-hmac-v1"), true);
    }
}

TEST(SecretServiceEngine, AnotherProgramsItemWithTheSameAttributesIsLeftAlone) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    Keyring keyring;
    const std::string service = uniqueService();
    const std::string theirs = keyring.createItem(kDefaultCollection, service, "profile-api-key:1", "org.example.Other");
    ASSERT_FALSE(theirs.empty());
    KeychainStore store(engine);

    EXPECT_EQ(store.contains(service, "profile-api-key:1"), false);
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult(std::nullopt));
    ASSERT_TRUE(store.save("ours", service, "profile-api-key:1"));
    EXPECT_EQ(store.read(service, "profile-api-key:1"), ReadResult("ours"));
    EXPECT_TRUE(store.remove(service, "profile-api-key:1"));
    EXPECT_EQ(store.contains(service, "profile-api-key:1"), false);
    EXPECT_TRUE(keyring.exists(theirs));
}

TEST(SecretServiceEngine, InstallationKeyIsCreatedOnceAndFoundAgain) {
    auto engine = connect();
    ASSERT_TRUE(engine);
    KeychainStore store(engine);
    ASSERT_TRUE(store.remove(kPersistenceKeyService, kPersistenceKeyAccount));

    resetPersistenceHMACKeyForTesting();
    EXPECT_EQ(loadPersistenceHMACKey(store), PersistenceKeyLoad::created);
    const std::string first = hashedPersistenceKey("file:///home/u/report.pdf");
    EXPECT_TRUE(first.starts_with("hmac:"));

    resetPersistenceHMACKeyForTesting();
    EXPECT_EQ(loadPersistenceHMACKey(store), PersistenceKeyLoad::loaded);
    EXPECT_EQ(hashedPersistenceKey("file:///home/u/report.pdf"), first);
    resetPersistenceHMACKeyForTesting();
    EXPECT_TRUE(store.remove(kPersistenceKeyService, kPersistenceKeyAccount));
}

// A locked keyring whose unlock prompt nobody answers: a read asking to
// unlock gives up at its limit instead of waiting on the prompt, a read
// without prompting says at once that the item is locked, and the
// persistence key's deferred load never holds up a key computation (local
// search's rows are keyed at once; the key would join when it came).
TEST(SecretServiceEngine, AnUnansweredUnlockPromptNeverHoldsACallerBeyondItsLimit) {
    auto connected = platform::makeSecretServiceEngine({.prompt = std::chrono::milliseconds(1500)});
    ASSERT_TRUE(connected);
    auto engine = std::make_shared<KeychainStore>(std::shared_ptr<platform::SecretEngine>(std::move(*connected)));
    ASSERT_TRUE(engine->remove(kPersistenceKeyService, kPersistenceKeyAccount));
    Keyring keyring;
    const std::string service = uniqueService();
    const std::string collection = keyring.createCollection();
    ASSERT_FALSE(collection.empty());
    ASSERT_FALSE(keyring.createItem(collection, service, "api-key", kOurSchema).empty());
    ASSERT_FALSE(keyring.createItem(collection, std::string(kPersistenceKeyService), std::string(kPersistenceKeyAccount),
                                    kOurSchema)
                     .empty());
    keyring.lock(collection);
    {
        SilentPrompter prompter;
        const SecretStoreError locked(KeychainStoreError::unexpectedStatus(status::kInteractionNotAllowed));
        EXPECT_EQ(engine->readWithoutPrompt(service, "api-key").error(), locked);
        EXPECT_EQ(engine->read(service, "api-key").error(), locked);

        resetPersistenceHMACKeyForTesting();
        std::atomic<int> told = 0;
        deferPersistenceHMACKeyLoad(engine, [&told](PersistenceKeyLoad load, bool late) {
            EXPECT_EQ(load, PersistenceKeyLoad::unavailable);
            EXPECT_TRUE(late);
            ++told;
        });
        EXPECT_TRUE(hashedPersistenceKey("file:///home/u/report.pdf").starts_with("sha256:"));
        std::thread loader([] { loadDeferredPersistenceHMACKey(); });
        EXPECT_TRUE(hashedPersistenceKey("file:///home/u/notes.txt").starts_with("sha256:"));
        loader.join();
        EXPECT_EQ(told, 1);
        resetPersistenceHMACKeyForTesting();
    }
    keyring.remove(collection);
    const auto present = engine->contains(kPersistenceKeyService, kPersistenceKeyAccount);
    ASSERT_TRUE(present) << describe(present.error());
    EXPECT_FALSE(*present);
}

}  // namespace
}  // namespace tavrin
