/*
 * Serves the freedesktop notification interface on a bus connection and keeps what clients send.
 * start() fills an Impl, opens the connection, exports the object described by the XML and takes
 * the bus name last. From then on GDBus passes each call to Impl::onCall, which stores Notify
 * calls under the mutex and wakes waitForCount(). The accessors copy out under that same mutex,
 * since calls arrive on another thread than the test's.
 */
#include "support/notifications/NotificationServer.h"

#include "support/dbus/ServedBusConnection.h"

#include <condition_variable>
#include <mutex>

namespace tavrin::testing {

namespace {

// GDBus checks a call against this description before it dispatches, so the argument types here
// and the format string in onCall's g_variant_get must change together.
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
    // Capabilities and answers are set before the object is registered and only read afterwards,
    // which is why onCall reads them without the lock.
    std::vector<std::string> capabilities;
    Answers answers = Answers::always;
    std::unique_ptr<ServedBusConnection> bus;
    GDBusNodeInfo* node = nullptr;
    // Zero means nothing is registered; the destructor relies on that after a failed start().
    guint registration = 0;

    // Guards received, nextID and held.
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::vector<Notification> received;
    // Starts at 1 because the notification specification does not use 0 as an id.
    std::uint32_t nextID = 1;
    // Each entry owns its invocation: GDBus hands the reference to onCall, and only a return call
    // gives it up.
    std::vector<GDBusMethodInvocation*> held;

    // Unregisters before stopping the bus, as the registration belongs to the bus's connection.
    // The held invocations are then finished once each, which also releases them.
    ~Impl() {
        if (registration) g_dbus_connection_unregister_object(bus->connection(), registration);
        if (bus) bus->stop();
        for (GDBusMethodInvocation* invocation : held) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "stopped");
        }
        if (node) g_dbus_node_info_unref(node);
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // In this mode even GetCapabilities and GetServerInformation are held, and nothing reaches
        // `received`; heldCalls() is the count to look at.
        if (self->answers == Answers::never) {
            std::lock_guard lock(self->mutex);
            self->held.push_back(invocation);
            return;
        }
        if (g_strcmp0(method, "Notify") == 0) {
            const gchar *application = nullptr, *summary = nullptr, *body = nullptr;
            GVariant* hints = nullptr;
            // The & strings are borrowed from `parameters`, so they must be copied before the
            // invocation is answered. `@a{sv}` gives a new reference to the hints, released below.
            // Null pointers skip replaces_id, icon, actions and timeout.
            g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &application, nullptr, nullptr, &summary, &body,
                          nullptr, &hints, nullptr);
            const gchar* entry = nullptr;
            std::string desktopEntry;
            // `entry` points into the hints, so it is copied before they are released. A missing
            // hint, or one that is not a string, leaves desktopEntry empty.
            if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) desktopEntry = entry;
            g_variant_unref(hints);
            std::uint32_t id = 0;
            {
                // The record and its id are made under one lock: the first call gets 1, the second
                // 2. A call that replaces an earlier notification is appended as a new entry too.
                std::lock_guard lock(self->mutex);
                self->received.push_back({application, summary, body, desktopEntry});
                id = self->nextID++;
            }
            // The record is stored before the reply goes out, so a client whose Notify has
            // returned finds it in received().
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
            // CloseNotification is the one method left; it gets an empty reply, and the recorded
            // notification stays.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }
};

NotificationServer::NotificationServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
NotificationServer::~NotificationServer() = default;

std::unique_ptr<NotificationServer> NotificationServer::start(std::vector<std::string> capabilities,
                                                             Answers answers) {
    auto impl = std::make_unique<Impl>();
    impl->capabilities = std::move(capabilities);
    impl->answers = answers;
    impl->bus = ServedBusConnection::open();
    if (!impl->bus) return nullptr;
    impl->node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&Impl::onCall, nullptr, nullptr, {}};
    // The raw Impl pointer becomes the callback's data. It stays valid when the unique_ptr moves
    // into the server, as the Impl itself does not move.
    impl->registration = impl->bus->registerObject("/org/freedesktop/Notifications", impl->node->interfaces[0],
                                                   &vtable, impl.get());
    // The name is taken after the object is exported, so a client that sees the name finds the
    // object. On failure the Impl's destructor undoes the registration.
    if (!impl->registration || !impl->bus->serve("org.freedesktop.Notifications")) return nullptr;
    return std::unique_ptr<NotificationServer>(new NotificationServer(std::move(impl)));
}

std::vector<NotificationServer::Notification> NotificationServer::received() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::size_t NotificationServer::heldCalls() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->held.size();
}

bool NotificationServer::waitForCount(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(impl_->mutex);
    // The predicate is tested before waiting, so notifications that came earlier count. False
    // means the limit passed with fewer than `count`.
    return impl_->arrived.wait_for(lock, limit, [&] { return impl_->received.size() >= count; });
}

std::string NotificationServer::transcript() const {
    std::lock_guard lock(impl_->mutex);
    std::string out;
    for (const auto& notification : impl_->received) out += notification.summary + ": " + notification.body + "\n";
    return out;
}

}  // namespace tavrin::testing
