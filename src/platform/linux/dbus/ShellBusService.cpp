/*
 * Serves a small D-Bus interface under a claimed name, and also calls that interface on whichever
 * process owns the name. On the serving side, calls arrive on the bus's thread and are posted to
 * the main executor, where the handlers run. The handlers are shared: the service owns them, while
 * posted jobs hold them weakly and so notice when the service has gone. On the calling side,
 * requests block the caller until a reply, an error or the time-out. One connection can do both:
 * after serve() reports that another instance is running, the call methods reach that instance.
 */
#include "platform/linux/dbus/ShellBusService.h"

#include "platform/linux/dbus/PrivateSessionBus.h"

#include <gio/gio.h>

#include <utility>

namespace tavrin::platform {

namespace {

constexpr const char* kIntrospection = R"(
<node>
  <interface name="com.kordel.tavrin.Shell">
    <method name="Reopen"/>
    <method name="UseSelectionWithTavrinAI">
      <arg name="text" type="s" direction="in"/>
    </method>
  </interface>
</node>)";

// Numbers from the D-Bus RequestName call: the first is a request flag, the other two are reply
// codes, so the two fours are unrelated.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

std::string takeMessage(GError* error) {
    std::string message = error ? error->message : "unknown D-Bus error";
    if (error) g_error_free(error);
    return message;
}

}  // namespace

struct ShellBusService::Impl {
    std::unique_ptr<PrivateSessionBus> bus;
    GDBusConnection* connection = nullptr;  // the bus's
    std::string busName;
    guint registration = 0;
    Executor* mainExecutor = nullptr;
    // Shared with the jobs in flight, which hold it weakly.
    std::shared_ptr<Handlers> handlers;

    // Members are destroyed in reverse order, so without the explicit reset the handlers would go
    // before the bus. Unregistering comes first because the connection belongs to the bus.
    ~Impl() {
        if (registration) g_dbus_connection_unregister_object(connection, registration);
        // A call already queued may still be dispatched: stop the thread
        // while the handlers are still here.
        bus.reset();
    }

    // Runs on the bus's thread. GLib has already checked the arguments against the introspection
    // data, so the text argument is a string here.
    static void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        std::string text;
        if (g_strcmp0(method, "UseSelectionWithTavrinAI") == 0) {
            const gchar* value = nullptr;
            // The pointer borrows from the parameters, hence the copy into `text`, which the
            // posted job takes along.
            g_variant_get(parameters, "(&s)", &value);
            text = value ? value : "";
        }
        std::weak_ptr<Handlers> weak = self->handlers;
        if (g_strcmp0(method, "Reopen") == 0) {
            // Accepted at once: a second start must not wait (and give up)
            // while this instance is still starting; the palette shows as
            // soon as the main thread takes the job.
            self->mainExecutor->post([weak] {
                if (auto handlers = weak.lock(); handlers && handlers->reopen) handlers->reopen();
            });
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        // The reply waits for the handler's verdict, so the invocation travels with the job. Each
        // path through the job must answer exactly once, since answering gives up the invocation.
        self->mainExecutor->post([weak, invocation, method = std::string(method), text = std::move(text)] {
            auto handlers = weak.lock();
            if (!handlers) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                           "Lomantis is shutting down");
                return;
            }
            // No value means accepted, and so does a missing handler; a string is the reason for
            // refusal and becomes the error's message.
            auto refused = handlers->useSelection ? handlers->useSelection(text) : std::nullopt;
            if (refused) {
                g_dbus_method_invocation_return_dbus_error(invocation, kNoSelectedTextError, refused->c_str());
            } else {
                g_dbus_method_invocation_return_value(invocation, nullptr);
            }
        });
    }

    std::expected<void, std::string> call(const char* method, GVariant* parameters) {
        GError* error = nullptr;
        // Blocks the calling thread, but does not need start(): GLib receives the reply on its own
        // worker thread.
        GVariant* reply = g_dbus_connection_call_sync(connection, busName.c_str(), kObjectPath, kInterface, method,
                                                      parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                      nullptr, &error);
        if (!reply) {
            // Removes the prefix GLib adds, so "GDBus.Error:org.freedesktop.DBus.Error.Failed:
            // Lomantis is shutting down" becomes "Lomantis is shutting down".
            if (error) g_dbus_error_strip_remote_error(error);
            return std::unexpected(takeMessage(error));
        }
        g_variant_unref(reply);
        return {};
    }
};

ShellBusService::ShellBusService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ShellBusService::~ShellBusService() = default;

std::expected<std::unique_ptr<ShellBusService>, std::string> ShellBusService::connect(std::string busName) {
    auto bus = PrivateSessionBus::open();
    if (!bus) return std::unexpected(bus.error());
    auto impl = std::make_unique<Impl>();
    impl->bus = std::move(*bus);
    impl->connection = impl->bus->connection();
    impl->busName = std::move(busName);
    return std::unique_ptr<ShellBusService>(new ShellBusService(std::move(impl)));
}

// The executor is kept by pointer and must outlive the service. It and the handlers are set before
// the bus's thread starts, because that thread reads them without a lock. The name is claimed
// last, so whoever finds it owned by this process also finds the object exported.
std::expected<ShellBusService::Claim, std::string> ShellBusService::serve(Executor& mainExecutor, Handlers handlers) {
    Impl& impl = *impl_;
    impl.mainExecutor = &mainExecutor;
    impl.handlers = std::make_shared<Handlers>(std::move(handlers));

    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
    if (!node) return std::unexpected(takeMessage(error));
    static const GDBusInterfaceVTable vtable = {&Impl::onMethodCall, nullptr, nullptr, {}};
    impl.bus->attach([&] {
        impl.registration = g_dbus_connection_register_object(impl.connection, kObjectPath, node->interfaces[0],
                                                              &vtable, &impl, nullptr, &error);
    });
    // The registration keeps its own reference to the interface description, so the node can go
    // now.
    g_dbus_node_info_unref(node);
    if (!impl.registration) return std::unexpected(takeMessage(error));
    impl.bus->start();

    GVariant* reply = g_dbus_connection_call_sync(
        impl.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", impl.busName.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &error);
    if (!reply) return std::unexpected(takeMessage(error));
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    // A free name gives 1, so the result is primary. If another process holds it, the flag makes
    // the bus answer 3 instead of queueing us; that matches neither code and falls through to
    // alreadyRunning.
    if (answer == kPrimaryOwner || answer == kAlreadyOwner) return Claim::primary;
    g_dbus_connection_unregister_object(impl.connection, impl.registration);
    // Zero keeps the destructor from unregistering the object a second time.
    impl.registration = 0;
    return Claim::alreadyRunning;
}

// Success means the request was accepted; the other side answers without waiting for its handler
// to run.
std::expected<void, std::string> ShellBusService::callReopen() { return impl_->call("Reopen", nullptr); }

std::expected<void, std::string> ShellBusService::callUseSelection(std::string_view text) {
    const std::string value(text);
    // The explicit length also rejects embedded NUL bytes, at which c_str() below would cut the
    // text short: "a", NUL, "b" is refused rather than sent as "a". Empty text passes.
    if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
        return std::unexpected("the selected text is not valid UTF-8");
    }
    return impl_->call("UseSelectionWithTavrinAI", g_variant_new("(s)", value.c_str()));
}

}  // namespace tavrin::platform
