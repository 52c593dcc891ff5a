#pragma once
// A private connection to the session bus for talking to the desktop portal
// ("org.freedesktop.portal.Desktop" at "/org/freedesktop/portal/desktop"),
// shared by the portal engines of this folder; not a public interface.
//
// Three kinds of traffic:
//   - plain method calls, each bounded by its own time-out;
//   - portal requests: a call that answers at once with the path of a
//     Request object and later with the signal
//     org.freedesktop.portal.Request::Response(u code, a{sv} results) on
//     that path. request() waits a bounded time for the answer; an answer
//     that comes later goes to the caller's `late` handler instead, so no
//     caller waits on the desktop for as long as a person takes to answer a
//     dialog;
//   - signals of the portal, subscribed when connecting.
//
// Every Response of the portal is received (one subscription, whatever its
// path), so an answer that arrives before the call has returned its handle,
// or on a handle other than the expected one (older portals), is not lost.
//
// Signals and late answers are read on a private thread that iterates the
// connection's own GMainContext; the handlers given here run on that thread
// and must hand their work on (normally to the main executor). Public
// members are for one calling thread at a time.

#include "platform/linux/dbus/GLibPointers.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

class PortalBus {
public:
    static constexpr const char* kDesktopName = "org.freedesktop.portal.Desktop";
    static constexpr const char* kDesktopPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
    static constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";

    // A failed call: the D-Bus error name when the peer answered one
    // ("org.freedesktop.DBus.Error.ServiceUnknown", ...), else empty.
    struct CallError {
        std::string name;
        std::string message;
    };

    struct Response {
        std::uint32_t code = 2;  // 0 answered, 1 cancelled by the user, 2 ended otherwise
        VariantPtr results;      // a{sv}
    };

    using SignalHandler = std::function<void(const char* objectPath, GVariant* parameters)>;
    struct Subscription {
        std::string interface;
        std::string member;
        SignalHandler handler;
    };

    // Connects to the session bus and subscribes to the given signals of
    // `portalName`; the error is a readable sentence.
    static std::expected<std::unique_ptr<PortalBus>, std::string> connect(std::string portalName,
                                                                           std::vector<Subscription> signals);
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    // The "version" property of `interface`; an error when the portal or
    // the interface is not there.
    std::expected<std::uint32_t, CallError> version(const char* interface, std::chrono::milliseconds timeout);

    // `parameters` may be floating; it is consumed.
    std::expected<VariantPtr, CallError> call(const char* objectPath, const char* interface, const char* method,
                                              GVariant* parameters, std::chrono::milliseconds timeout);
    // The same, to another service on the bus (`busName`).
    std::expected<VariantPtr, CallError> callService(const char* busName, const char* objectPath,
                                                     const char* interface, const char* method, GVariant* parameters,
                                                     std::chrono::milliseconds timeout);
    // A call to the portal whose answer carries file descriptors: the
    // answer and the descriptors, which the caller then owns.
    struct AnswerWithDescriptors {
        VariantPtr answer;
        std::vector<int> descriptors;
    };
    std::expected<AnswerWithDescriptors, CallError> callForDescriptors(const char* objectPath, const char* interface,
                                                                       const char* method, GVariant* parameters,
                                                                       std::chrono::milliseconds timeout);
    // A call to the portal without waiting: `done` receives the answer or the
    // error on the bus thread (and must hand its work on). A call still out
    // when the bus goes is abandoned: `done` never runs.
    using CallDone = std::function<void(std::expected<VariantPtr, CallError>)>;
    void callAsync(const char* objectPath, const char* interface, const char* method, GVariant* parameters,
                   std::chrono::milliseconds timeout, CallDone done);
    // Sends a call whose answer nobody waits for.
    void send(const char* objectPath, const char* interface, const char* method, GVariant* parameters);

    // Calls `method` on the portal object with the parameters that
    // `makeParameters(token)` builds (the token goes in as "handle_token")
    // and waits up to `wait` for its Response. Answers the Response, or
    // nothing when the call was accepted but not answered in time: `late`
    // then receives the answer, on the bus thread, whenever it comes.
    std::expected<std::optional<Response>, CallError> request(
        const char* interface, const char* method, const std::function<GVariant*(const std::string& token)>& makeParameters,
        std::chrono::milliseconds callTimeout, std::chrono::milliseconds wait, std::function<void(Response)> late);

    // A fresh token for "handle_token" or "session_handle_token".
    std::string newToken();

    struct Impl;

private:
    explicit PortalBus(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin::platform
