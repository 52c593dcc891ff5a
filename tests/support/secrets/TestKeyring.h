#pragma once
// The gnome-keyring daemon of scripts/with-peers.sh, set up from a test
// through the Secret Service interface itself: password-protected
// collections locked and removed again, items placed in them, and a
// prompter that never answers.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin::testing {

struct KeyringReply {
    GVariant* value;
    explicit KeyringReply(GVariant* reply) : value(reply) {}
    ~KeyringReply() {
        if (value) g_variant_unref(value);
    }
    KeyringReply(const KeyringReply&) = delete;
    KeyringReply& operator=(const KeyringReply&) = delete;
};

// The file of a collection: gnome-keyring names it after the collection's
// identifier, which the object path carries with every byte other than a
// letter or digit escaped as "_xx".
inline std::filesystem::path keyringFile(std::string_view collectionPath) {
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
class TestKeyring {
public:
    TestKeyring() {
        GError* error = nullptr;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus_) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        openSession();
    }
    ~TestKeyring() {
        if (bus_) g_object_unref(bus_);
    }
    TestKeyring(const TestKeyring&) = delete;
    TestKeyring& operator=(const TestKeyring&) = delete;

    // A password-protected collection, unlocked. gnome-keyring's own
    // interface for that creates it without asking for the password
    // through a prompt.
    std::string createCollection() {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                              g_variant_new_string("Lomantis locked test"));
        KeyringReply created = call("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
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
        KeyringReply stored = call(collection.c_str(), "org.freedesktop.Secret.Collection", "CreateItem",
                            g_variant_new("(@a{sv}@(oayays)b)", g_variant_builder_end(&item), secret("a secret"), FALSE));
        return stored.value ? path(stored.value, 0) : std::string();
    }

    // Unlocks with the password, without a prompt, and deletes the
    // collection with everything in it.
    void remove(const std::string& collection) {
        openSession();  // a dismissed prompt may have ended the earlier one
        KeyringReply unlocked = call("/org/freedesktop/secrets", "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                              "UnlockWithMasterPassword",
                              g_variant_new("(o@(oayays))", collection.c_str(), secret("a password nobody types")));
        EXPECT_TRUE(unlocked.value);
        KeyringReply deleted = call(collection.c_str(), "org.freedesktop.Secret.Collection", "Delete", nullptr);
        EXPECT_TRUE(deleted.value);
    }

    void lock(const std::string& collection) {
        const char* objects[] = {collection.c_str(), nullptr};
        KeyringReply locked = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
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
        KeyringReply searched = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
                              g_variant_new("(@a{ss})", g_variant_builder_end(&query)));
        EXPECT_TRUE(searched.value);
    }

    // The item's schema name as the daemon shows it; empty when it has none
    // or the item is gone.
    std::string schemaOf(const std::string& item) {
        KeyringReply attributes = get(item, "Attributes");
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

    // Deletes the items with these attributes in every unlocked collection.
    void removeUnlockedItems(const std::string& service, const std::string& account) {
        GVariantBuilder query;
        g_variant_builder_init(&query, G_VARIANT_TYPE("a{ss}"));
        g_variant_builder_add(&query, "{ss}", "service", service.c_str());
        g_variant_builder_add(&query, "{ss}", "account", account.c_str());
        KeyringReply found = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
                           g_variant_new("(@a{ss})", g_variant_builder_end(&query)));
        if (!found.value) return;
        GVariantIter* unlocked = nullptr;
        GVariantIter* locked = nullptr;
        g_variant_get(found.value, "(aoao)", &unlocked, &locked);
        const char* item = nullptr;
        while (g_variant_iter_next(unlocked, "&o", &item)) {
            KeyringReply deleted = call(item, "org.freedesktop.Secret.Item", "Delete", nullptr);
            EXPECT_TRUE(deleted.value) << item;
        }
        g_variant_iter_free(unlocked);
        g_variant_iter_free(locked);
    }

private:
    void openSession() {
        KeyringReply session = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
                             g_variant_new("(sv)", "plain", g_variant_new_string("")));
        if (!session.value) return;
        GVariant* output = nullptr;
        const char* path = nullptr;
        g_variant_get(session.value, "(v&o)", &output, &path);
        g_variant_unref(output);
        session_ = path;
    }

    KeyringReply call(const char* path, const char* interface, const char* method, GVariant* arguments) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.secrets", path, interface, method,
                                                      arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                                                      &error);
        if (!reply) {
            ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
        }
        return KeyringReply(reply);
    }

    KeyringReply get(const std::string& item, const char* property) {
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
        // Swallows every call made to it, counting them.
        filter_ = g_dbus_connection_add_filter(
            bus_,
            [](GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer calls) -> GDBusMessage* {
                if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
                    g_strcmp0(g_dbus_message_get_sender(message), "org.freedesktop.DBus") != 0) {
                    ++*static_cast<std::atomic<int>*>(calls);
                    g_object_unref(message);
                    return nullptr;
                }
                return message;
            },
            &calls_, nullptr);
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

    // How many calls the keyring daemon made to it: one or more once a
    // prompt is up.
    int calls() const { return calls_; }

private:
    GDBusConnection* bus_ = nullptr;
    guint filter_ = 0;
    std::atomic<int> calls_ = 0;
};

}  // namespace tavrin::testing
