/*
 * Asks the file manager over D-Bus to show a file and turns the outcome into true or false: a
 * non-file URL, no bus, an error or a timeout all give false.
 */
#include "platform/linux/xdg/FileManagerRevealer.h"

#include "platform/linux/dbus/GLibPointers.h"

#include <gio/gio.h>

namespace tavrin::platform {

bool FileManagerRevealer::showItem(const Url& fileURL) const {
    if (!fileURL.isFileURL()) return false;
    GError* rawError = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
    ErrorPtr error(rawError);
    if (!bus) return false;

    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", fileURL.text().c_str());
    // GLib requires the error pointer to be null before a call; the first error already belongs to
    // `error`.
    rawError = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(callTimeout.count()), nullptr, &rawError));
    error.reset(rawError);
    return reply != nullptr;
}

}  // namespace tavrin::platform
