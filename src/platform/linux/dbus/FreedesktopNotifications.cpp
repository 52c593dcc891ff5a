#include "platform/linux/dbus/FreedesktopNotifications.h"

#include "platform/linux/dbus/GLibPointers.h"
#include "platform/linux/dbus/PrivateSessionBus.h"

#include <cstring>

namespace tavrin::platform {

namespace {

constexpr const char* kInterface = "org.freedesktop.Notifications";

// D-Bus strings must be UTF-8: anything else is mended, never sent raw.
std::string validText(std::string_view text) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

std::string escapedMarkup(const std::string& text) {
    gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    std::string out = escaped;
    g_free(escaped);
    return out;
}

std::string messageOf(GError* error) {
    if (!error) return "the notification service did not answer";
    g_dbus_error_strip_remote_error(error);
    return error->message;
}

}  // namespace

std::expected<std::unique_ptr<FreedesktopNotifications>, std::string> FreedesktopNotifications::connect() {
    auto bus = PrivateSessionBus::open();
    if (!bus) return std::unexpected(bus.error());
    return std::unique_ptr<FreedesktopNotifications>(new FreedesktopNotifications(std::move(*bus)));
}

FreedesktopNotifications::FreedesktopNotifications(std::unique_ptr<PrivateSessionBus> bus) : bus_(std::move(bus)) {}
FreedesktopNotifications::~FreedesktopNotifications() = default;

bool FreedesktopNotifications::readsMarkup() {
    if (readsMarkup_) return *readsMarkup_;
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(bus_->connection(), kBusName, kObjectPath, kInterface,
                                                 "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                                                 G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
    ErrorPtr error(raw);
    // Unknown: escaping is the safe guess (at worst "&amp;" shows as such).
    if (!reply) return true;
    bool markup = false;
    GVariantIter* capabilities = nullptr;
    g_variant_get(reply.get(), "(as)", &capabilities);
    const gchar* capability = nullptr;
    while (g_variant_iter_next(capabilities, "&s", &capability)) {
        if (std::strcmp(capability, "body-markup") == 0) markup = true;
    }
    g_variant_iter_free(capabilities);
    readsMarkup_ = markup;
    return markup;
}

std::expected<void, std::string> FreedesktopNotifications::notify(std::string_view summary, std::string_view body) {
    std::string bodyText = validText(body);
    if (readsMarkup()) bodyText = escapedMarkup(bodyText);
    const std::string summaryText = validText(summary);

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE_STRING_ARRAY);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", kApplicationName, 0u, kDesktopEntry, summaryText.c_str(),
                                         bodyText.c_str(), &actions, &hints, -1);
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(bus_->connection(), kBusName, kObjectPath, kInterface, "Notify",
                                                 parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                 kCallTimeoutMs, nullptr, &raw));
    ErrorPtr error(raw);
    if (!reply) return std::unexpected(messageOf(error.get()));
    return {};
}

}  // namespace tavrin::platform
