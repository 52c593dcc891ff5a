/*
 * Connects to the session bus and dispatches calls to registered objects on one background thread.
 * The connection and the serving thread share a single main context: registering ties an object to
 * it, and the thread iterates it until told to stop. Register objects before serve(), because
 * pushing a context as thread default takes ownership of it, and the serving thread holds that
 * until stop().
 */
#include "support/dbus/ServedBusConnection.h"

namespace tavrin::testing {

std::unique_ptr<ServedBusConnection> ServedBusConnection::open() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return nullptr;
    // Together these flags authenticate as a client and send the bus its Hello, without which it
    // would route no messages.
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
    g_free(address);
    if (!connection) return nullptr;
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return std::unique_ptr<ServedBusConnection>(new ServedBusConnection(connection));
}

ServedBusConnection::~ServedBusConnection() {
    // The thread must have ended before the context and connection it uses are released.
    stop();
    g_main_context_unref(context_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

guint ServedBusConnection::registerObject(const char* path, GDBusInterfaceInfo* interface,
                                          const GDBusInterfaceVTable* vtable, gpointer data) {
    // Calls are dispatched in the context that is the thread default when registering.
    g_main_context_push_thread_default(context_);
    const guint id = g_dbus_connection_register_object(connection_, path, interface, vtable, data, nullptr, nullptr);
    g_main_context_pop_thread_default(context_);
    return id;
}

bool ServedBusConnection::serve(const char* name) {
    // Serving begins before the name is requested, so a caller that sees the name appear is
    // answered at once. When the request fails the thread still runs until stop().
    thread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        while (!stopping_) g_main_context_iteration(context_, TRUE);
        g_main_context_pop_thread_default(context_);
    });
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", name, 4u /* do not queue */),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return false;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // 1 means this connection became the primary owner; a name held by another connection answers
    // 3 because queueing was declined.
    return answer == 1;
}

void ServedBusConnection::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    // The loop may be blocked in an iteration. If it is not there yet, the wakeup makes its next
    // iteration return without blocking, so the flag set just before is seen either way.
    g_main_context_wakeup(context_);
    thread_.join();
}

}  // namespace tavrin::testing
