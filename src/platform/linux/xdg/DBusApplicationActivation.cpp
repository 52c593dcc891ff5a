/*
 * Turns a desktop file's name into a bus address and calls the application there over the session
 * bus. The address is checked before it is built, so activateDBusApplication() expects one from
 * dbusApplicationAddress(). A missing bus, a timeout and an error reply all come back as
 * spawnFailed.
 */
#include "platform/linux/xdg/DBusApplicationActivation.h"

#include <gio/gio.h>

#include <filesystem>

namespace tavrin::platform {
namespace {

constexpr std::string_view desktopSuffix = ".desktop";

std::string asUri(const std::string& target) {
    // Anything not starting with a slash is taken to be a URL already. An empty result means the
    // path could not be converted, and the caller drops it.
    if (!target.starts_with('/')) return target;
    gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    if (!uri) return {};
    std::string result(uri);
    g_free(uri);
    return result;
}

}  // namespace

std::optional<DBusApplicationAddress> dbusApplicationAddress(const std::string& desktopFilePath) {
    std::string name = std::filesystem::path(desktopFilePath).filename().string();
    if (!name.ends_with(desktopSuffix)) return std::nullopt;
    name.resize(name.size() - desktopSuffix.size());
    // g_dbus_is_name() also accepts unique names such as ":1.5", which belong to one connection
    // and cannot be started on demand.
    if (!g_dbus_is_name(name.c_str()) || g_dbus_is_unique_name(name.c_str())) return std::nullopt;
    std::string path = "/" + name;
    for (char& c : path) {
        if (c == '.') c = '/';
        // Object paths allow no hyphen: "org.example.My-App" keeps its bus name but gets the path
        // "/org/example/My_App".
        if (c == '-') c = '_';
    }
    if (!g_variant_is_object_path(path.c_str())) return std::nullopt;
    return DBusApplicationAddress{std::move(name), std::move(path)};
}

std::expected<void, LaunchError> activateDBusApplication(const DBusApplicationAddress& address,
                                                         const std::vector<std::string>& targets,
                                                         int timeoutMilliseconds) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return std::unexpected(LaunchError::spawnFailed);
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
    GVariant* parameters = nullptr;
    const char* method = "Activate";
    if (targets.empty()) {
        parameters = g_variant_new("(a{sv})", &platformData);
    } else {
        method = "Open";
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        for (const auto& target : targets) {
            const std::string uri = asUri(target);
            // D-Bus strings must be valid UTF-8, so a target that is not is left out.
            if (!uri.empty() && g_utf8_validate(uri.c_str(), -1, nullptr)) g_variant_builder_add(&uris, "s", uri.c_str());
        }
        parameters = g_variant_new("(asa{sv})", &uris, &platformData);
    }
    GError* error = nullptr;
    // The call takes over the floating parameters, so they are not released here, even on failure.
    GVariant* reply = g_dbus_connection_call_sync(bus, address.busName.c_str(), address.objectPath.c_str(),
                                                  "org.freedesktop.Application", method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, timeoutMilliseconds, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return std::unexpected(LaunchError::spawnFailed);
    }
    g_variant_unref(reply);
    return {};
}

}  // namespace tavrin::platform
