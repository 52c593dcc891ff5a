#pragma once
// A private connection to the session bus whose signals and incoming calls
// are dispatched on a thread of its own (its own GMainContext), so nothing
// depends on a GLib main loop in the application. Whatever is subscribed or
// registered inside `attach` is dispatched on that thread.
//
// Destruction stops the thread, then closes the connection. Owners undo
// their subscriptions and registrations first and then destroy the bus
// before the state its callbacks touch: a callback already queued may still
// run until the thread has stopped.

#include <gio/gio.h>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tavrin::platform {

class PrivateSessionBus {
public:
    // A new connection to the session bus, not yet served by its thread.
    static std::expected<std::unique_ptr<PrivateSessionBus>, std::string> open();
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    GDBusConnection* connection() const { return connection_; }

    // Runs `subscribe` with the bus's context as the thread's default, so
    // the signal subscriptions and object registrations it makes are
    // dispatched on the bus's thread.
    void attach(const std::function<void()>& subscribe);
    // Starts the dispatching thread; later calls do nothing.
    void start();
    // Runs `job` on the bus's thread, with the bus's context as its default
    // (asynchronous calls made there are answered there); any thread. A job
    // still queued when the bus goes is dropped unrun.
    void invoke(std::function<void()> job);

private:
    explicit PrivateSessionBus(GDBusConnection* connection);

    GDBusConnection* connection_;
    GMainContext* context_ = g_main_context_new();
    // Set before waking the context: the thread then ends, whether or not it
    // had begun iterating (a quit of a loop not yet running would be lost).
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace tavrin::platform
