#pragma once
// A private connection to the session bus whose objects are served on a
// thread of its own: what the stand-in services tests put on the private
// bus (notifications, the desktop portal) have in common.

#include <gio/gio.h>

#include <atomic>
#include <memory>
#include <thread>

namespace tavrin::testing {

class ServedBusConnection {
public:
    // Null without a session bus.
    static std::unique_ptr<ServedBusConnection> open();
    ~ServedBusConnection();
    ServedBusConnection(const ServedBusConnection&) = delete;
    ServedBusConnection& operator=(const ServedBusConnection&) = delete;

    GDBusConnection* connection() const { return connection_; }
    // Registers an object whose calls run on the serving thread; 0 on failure.
    guint registerObject(const char* path, GDBusInterfaceInfo* interface, const GDBusInterfaceVTable* vtable,
                         gpointer data);
    // Starts serving, then takes `name` (not queued): false when it is taken.
    bool serve(const char* name);
    // Stops the serving thread (also done when destroyed).
    void stop();

private:
    explicit ServedBusConnection(GDBusConnection* connection) : connection_(connection) {}
    GDBusConnection* connection_;
    GMainContext* context_ = g_main_context_new();
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace tavrin::testing
