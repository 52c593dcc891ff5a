#include "platform/linux/dbus/FreedesktopNotifications.h"

#include "platform/linux/dbus/GLibPointers.h"
#include "platform/linux/dbus/PrivateSessionBus.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace tavrin::platform {

namespace {

constexpr const char* kInterface = "org.freedesktop.Notifications";
// How long destruction waits for the abandoned calls to come back cancelled
// (they do at the connection thread's next turn).
constexpr auto kDrainLimit = std::chrono::seconds(1);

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

std::string notificationErrorText(GError* error) {
    if (!error) return "the notification service did not answer";
    g_dbus_error_strip_remote_error(error);
    return error->message;
}

}  // namespace

struct FreedesktopNotifications::State {
    GDBusConnection* connection = nullptr;  // the bus's
    GCancellable* cancellable = g_cancellable_new();
    // -1 not known yet, else whether bodies are read as markup.
    std::atomic<int> readsMarkup = -1;

    std::mutex mutex;
    std::condition_variable drained;
    int outstanding = 0;  // calls whose callback has not run

    ~State() { g_object_unref(cancellable); }
};

namespace {

using State = FreedesktopNotifications::State;

// One message on its way: capabilities (first time only), then Notify.
struct NotificationCall {
    State* state;
    std::string summary;
    std::string body;
    DesktopNotifications::Sent sent;
};

void finishNotificationCall(NotificationCall* call, std::expected<void, std::string> result) {
    State* state = call->state;
    if (!g_cancellable_is_cancelled(state->cancellable)) call->sent(std::move(result));
    delete call;
    std::lock_guard lock(state->mutex);
    if (--state->outstanding == 0) state->drained.notify_all();
}

void onNotified(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<NotificationCall*>(data);
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    ErrorPtr error(raw);
    if (!reply) return finishNotificationCall(call, std::unexpected(notificationErrorText(error.get())));
    finishNotificationCall(call, {});
}

void sendNotification(NotificationCall* call) {
    std::string body = call->body;
    // Unknown (no answer): escaping is the safe guess (at worst "&amp;" shows as such).
    if (call->state->readsMarkup.load() != 0) body = escapedMarkup(body);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE_STRING_ARRAY);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(FreedesktopNotifications::kDesktopEntry));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    GVariant* parameters =
        g_variant_new("(susssasa{sv}i)", FreedesktopNotifications::kApplicationName, 0u,
                      FreedesktopNotifications::kDesktopEntry, call->summary.c_str(), body.c_str(), &actions, &hints, -1);
    g_dbus_connection_call(call->state->connection, FreedesktopNotifications::kBusName,
                           FreedesktopNotifications::kObjectPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, FreedesktopNotifications::kCallTimeoutMs, call->state->cancellable,
                           &onNotified, call);
}

void onCapabilities(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<NotificationCall*>(data);
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
    ErrorPtr error(raw);
    if (g_cancellable_is_cancelled(call->state->cancellable)) {
        return finishNotificationCall(call, std::unexpected(std::string("abandoned")));
    }
    if (!reply) {
        // A service that does not answer this will not answer Notify either.
        return finishNotificationCall(call, std::unexpected(notificationErrorText(error.get())));
    }
    bool markup = false;
    GVariantIter* capabilities = nullptr;
    g_variant_get(reply.get(), "(as)", &capabilities);
    const gchar* capability = nullptr;
    while (g_variant_iter_next(capabilities, "&s", &capability)) {
        if (std::strcmp(capability, "body-markup") == 0) markup = true;
    }
    g_variant_iter_free(capabilities);
    call->state->readsMarkup = markup ? 1 : 0;
    sendNotification(call);
}

}  // namespace

std::expected<std::unique_ptr<FreedesktopNotifications>, std::string> FreedesktopNotifications::connect() {
    auto bus = PrivateSessionBus::open();
    if (!bus) return std::unexpected(bus.error());
    return std::unique_ptr<FreedesktopNotifications>(new FreedesktopNotifications(std::move(*bus)));
}

FreedesktopNotifications::FreedesktopNotifications(std::unique_ptr<PrivateSessionBus> bus)
    : bus_(std::move(bus)), state_(std::make_shared<State>()) {
    state_->connection = bus_->connection();
    bus_->start();
}

FreedesktopNotifications::~FreedesktopNotifications() {
    // The calls still out come back cancelled on the bus's thread; wait for
    // them so none is left holding the state, then stop the thread.
    g_cancellable_cancel(state_->cancellable);
    {
        std::unique_lock lock(state_->mutex);
        state_->drained.wait_for(lock, kDrainLimit, [&] { return state_->outstanding == 0; });
    }
    bus_.reset();
}

void FreedesktopNotifications::notify(std::string_view summary, std::string_view body, Sent sent) {
    auto* call = new NotificationCall{state_.get(), validText(summary), validText(body), std::move(sent)};
    {
        std::lock_guard lock(state_->mutex);
        ++state_->outstanding;
    }
    // Started on the bus's thread: the answers are dispatched there, never on this one.
    bus_->invoke([call] {
        State* state = call->state;
        if (g_cancellable_is_cancelled(state->cancellable)) {
            return finishNotificationCall(call, std::unexpected(std::string("abandoned")));
        }
        if (state->readsMarkup.load() >= 0) return sendNotification(call);
        g_dbus_connection_call(state->connection, kBusName, kObjectPath, kInterface, "GetCapabilities", nullptr,
                               G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, state->cancellable,
                               &onCapabilities, call);
    });
}

}  // namespace tavrin::platform
