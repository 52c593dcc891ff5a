#include "support/notifications/NotificationServer.h"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tavrin::testing {

namespace {

constexpr const char* kXml = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="GetCapabilities">
      <arg type="as" name="capabilities" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="spec_version" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" name="id" direction="in"/>
    </method>
  </interface>
</node>)xml";

}  // namespace

struct NotificationServer::Impl {
    std::vector<std::string> capabilities;
    GDBusConnection* connection = nullptr;
    GMainContext* context = g_main_context_new();
    GDBusNodeInfo* node = nullptr;
    guint registration = 0;
    std::atomic<bool> stopping = false;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<Notification> received;
    std::uint32_t nextID = 1;

    ~Impl() {
        if (registration) g_dbus_connection_unregister_object(connection, registration);
        if (thread.joinable()) {
            stopping = true;
            g_main_context_wakeup(context);
            thread.join();
        }
        if (node) g_dbus_node_info_unref(node);
        g_main_context_unref(context);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (g_strcmp0(method, "Notify") == 0) {
            const gchar *application = nullptr, *summary = nullptr, *body = nullptr;
            GVariant* hints = nullptr;
            g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &application, nullptr, nullptr, &summary, &body,
                          nullptr, &hints, nullptr);
            const gchar* entry = nullptr;
            std::string desktopEntry;
            if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) desktopEntry = entry;
            g_variant_unref(hints);
            std::uint32_t id = 0;
            {
                std::lock_guard lock(self->mutex);
                self->received.push_back({application, summary, body, desktopEntry});
                id = self->nextID++;
            }
            self->arrived.notify_all();
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        } else if (g_strcmp0(method, "GetCapabilities") == 0) {
            GVariantBuilder list;
            g_variant_builder_init(&list, G_VARIANT_TYPE_STRING_ARRAY);
            for (const auto& capability : self->capabilities) g_variant_builder_add(&list, "s", capability.c_str());
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
        } else if (g_strcmp0(method, "GetServerInformation") == 0) {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(ssss)", "test-notifications", "tests", "1", "1.2"));
        } else {
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }
};

NotificationServer::NotificationServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NotificationServer::~NotificationServer() = default;

std::unique_ptr<NotificationServer> NotificationServer::start(std::vector<std::string> capabilities) {
    auto impl = std::make_unique<Impl>();
    impl->capabilities = std::move(capabilities);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return nullptr;
    impl->connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (!impl->connection) return nullptr;
    impl->node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&Impl::onCall, nullptr, nullptr, {}};
    g_main_context_push_thread_default(impl->context);
    impl->registration = g_dbus_connection_register_object(impl->connection, "/org/freedesktop/Notifications",
                                                           impl->node->interfaces[0], &vtable, impl.get(), nullptr,
                                                           nullptr);
    g_main_context_pop_thread_default(impl->context);
    if (!impl->registration) return nullptr;
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] {
        g_main_context_push_thread_default(raw->context);
        while (!raw->stopping) g_main_context_iteration(raw->context, TRUE);
        g_main_context_pop_thread_default(raw->context);
    });
    GVariant* reply = g_dbus_connection_call_sync(
        impl->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply) return nullptr;
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != 1) return nullptr;
    return std::unique_ptr<NotificationServer>(new NotificationServer(std::move(impl)));
}

std::vector<NotificationServer::Notification> NotificationServer::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

bool NotificationServer::waitForCount(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->arrived.wait_for(lock, limit, [&] { return impl_->received.size() >= count; });
}

std::string NotificationServer::transcript() const {
    std::lock_guard lock(impl_->mutex);
    std::string out;
    for (const auto& notification : impl_->received) out += notification.summary + ": " + notification.body + "\n";
    return out;
}

}  // namespace tavrin::testing
