// Runs against the gnome-keyring daemon of scripts/with-peers.sh: a private
// session bus whose default collection is unlocked and where no unlock prompt
// can be answered (the prompter fails at once).

#include "platform/linux/libsecret/SecretServiceEngine.h"

#include "core/base/Uuid.h"
#include "core/secrets/BoundedSecretStore.h"
#include "core/secrets/KeychainStore.h"
#include "core/stores/PersistenceKeys.h"
#include "platform/secrets/SecretStatus.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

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
    ~Reply() {
        if (value) g_variant_unref(value);
    }
};

Reply call(GDBusConnection* bus, const char* path, const char* interface, const char* method, GVariant* arguments) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", path, interface, method, arguments,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
        ADD_FAILURE() << method << ": " << error->message;
        g_error_free(error);
    }
    return {reply};
}

GVariant* plainSecret(const char* session, std::string_view value) {
    return g_variant_new("(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                         g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1),
                         "text/plain");
}

// Makes a password-protected collection holding one item of ours, then locks
// it. gnome-keyring's own interface for that creates the collection without
// asking for the password through a prompt.
void putItemIntoLockedCollection(const std::string& service, const std::string& account) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(bus, nullptr) << error->message;

    Reply session = call(bus, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                         g_variant_new("(sv)", "plain", g_variant_new_string("")));
    ASSERT_TRUE(session.value);
    GVariant* output = nullptr;
    const char* sessionPath = nullptr;
    g_variant_get(session.value, "(v&o)", &output, &sessionPath);
    g_variant_unref(output);

    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                          g_variant_new_string("Lomantis locked test"));
    Reply created = call(bus, "/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                         "CreateWithMasterPassword",
                         g_variant_new("(@a{sv}@(oayays))", g_variant_builder_end(&properties),
                                       plainSecret(sessionPath, "a password nobody types")));
    ASSERT_TRUE(created.value);
    const char* collection = nullptr;
    g_variant_get(created.value, "(&o)", &collection);

    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "service", service.c_str());
    g_variant_builder_add(&attributes, "{ss}", "account", account.c_str());
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", "com.kordel.tavrin.Secret");
    GVariantBuilder item;
    g_variant_builder_init(&item, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&item, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string("locked item"));
    g_variant_builder_add(&item, "{sv}", "org.freedesktop.Secret.Item.Attributes", g_variant_builder_end(&attributes));
    Reply stored = call(bus, collection, "org.freedesktop.Secret.Collection", "CreateItem",
                        g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&item),
                                      plainSecret(sessionPath, "locked secret"), TRUE));
    ASSERT_TRUE(stored.value);

    const char* objects[] = {collection, nullptr};
    Reply locked = call(bus, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                        g_variant_new("(^ao)", objects));
    ASSERT_TRUE(locked.value);
    g_object_unref(bus);
}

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
    const std::string service = uniqueService();
    putItemIntoLockedCollection(service, "result-hmac-v1");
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
    EXPECT_EQ(store.contains(service, "result-hmac-v1"), true);

    // A bounded presence check answers as well.
    BoundedSecretStore bounded(std::make_shared<KeychainStore>(engine), std::chrono::seconds(10));
    EXPECT_EQ(bounded.contains(service, "result-hmac-v1"), true);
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

}  // namespace
}  // namespace tavrin
