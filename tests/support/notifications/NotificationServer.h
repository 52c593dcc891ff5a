#pragma once
// A notification service for tests on the test run's private session bus:
// it owns "org.freedesktop.Notifications" and records every Notify call
// (application name, summary, body, hints) instead of showing anything.
// GetCapabilities answers the capabilities the test chose. A server that
// never answers (the broken desktop whose service the bus starts but that
// hangs) takes every call and holds it unanswered until it stops.
//
// Calls are served on a thread of its own; the members may be called from
// the test's thread at any time.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::testing {

class NotificationServer {
public:
    struct Notification {
        std::string application;
        std::string summary;
        std::string body;
        std::string desktopEntry;  // the "desktop-entry" hint
    };

    enum class Answers { always, never };

    // Owns the bus name; nothing when it could not (no bus, or taken).
    static std::unique_ptr<NotificationServer> start(std::vector<std::string> capabilities = {"body"},
                                                     Answers answers = Answers::always);
    ~NotificationServer();

    std::vector<Notification> received() const;
    // The calls held unanswered so far (a server that never answers).
    std::size_t heldCalls() const;
    // Waits (bounded) until at least `count` notifications came.
    bool waitForCount(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // The bodies of everything received, one per line, for failure output.
    std::string transcript() const;

    struct Impl;

private:
    explicit NotificationServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin::testing
