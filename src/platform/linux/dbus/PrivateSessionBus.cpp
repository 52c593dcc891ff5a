/*
 * Opens a session-bus connection of its own and serves it from one dedicated thread. The
 * connection and the main context are ready as soon as the object exists, but nothing is
 * dispatched until start() runs the loop. Registrations go in through attach() before that; jobs
 * may be queued with invoke() before or after. Destruction ends the loop first, so no callback is
 * running when the context and the connection are released.
 */
#include "platform/linux/dbus/PrivateSessionBus.h"

namespace tavrin::platform {

namespace {

std::string takeMessage(GError* error) {
    std::string message = error ? error->message : "unknown D-Bus error";
    if (error) g_error_free(error);
    return message;
}

}  // namespace

std::expected<std::unique_ptr<PrivateSessionBus>, std::string> PrivateSessionBus::open() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) return std::unexpected(takeMessage(error));
    // The message-bus flag makes GLib introduce itself to the bus and obtain a unique name,
    // without which the bus would not route its calls.
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &error);
    g_free(address);
    if (!connection) return std::unexpected(takeMessage(error));
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return std::unique_ptr<PrivateSessionBus>(new PrivateSessionBus(connection));
}

PrivateSessionBus::PrivateSessionBus(GDBusConnection* connection) : connection_(connection) {}

PrivateSessionBus::~PrivateSessionBus() {
    // Not joinable when start() was never called. Must not run on the bus's own thread, which
    // cannot join itself.
    if (thread_.joinable()) {
        stopping_ = true;
        g_main_context_wakeup(context_);
        thread_.join();
    }
    g_main_context_unref(context_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

// Call this before start(): pushing the context acquires it, and that fails once the dispatching
// thread holds it.
void PrivateSessionBus::attach(const std::function<void()>& subscribe) {
    g_main_context_push_thread_default(context_);
    subscribe();
    g_main_context_pop_thread_default(context_);
}

void PrivateSessionBus::invoke(std::function<void()> job) {
    // Called on the bus's thread, this runs the job before returning; from other threads it
    // normally queues it. The heap copy is freed by the last callback, whether the job ran or was
    // dropped.
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(job)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void PrivateSessionBus::start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        while (!stopping_) g_main_context_iteration(context_, TRUE);
        g_main_context_pop_thread_default(context_);
    });
}

}  // namespace tavrin::platform
