/*
 * Talks to a desktop portal over a private bus connection and pairs each request with the Response
 * signal that answers it later. Callers block in `call` or `request` on their own thread, while
 * signals and replies to `callAsync` are handled on the bus's thread. The two sides meet in
 * `pending` and `unclaimed`, guarded by one mutex: `request` registers a path, `deliver` fills in
 * the answer or passes it to a late callback. `connect` makes the subscriptions before it starts
 * the bus. `request` must not be called on the bus's thread, which has to be free to deliver its
 * answer.
 */
#include "platform/linux/portal/PortalBus.h"

#include "platform/linux/dbus/PrivateSessionBus.h"

#include <gio/gunixfdlist.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace tavrin::platform {

namespace {

// Answers nobody has asked for yet (the call has not returned its handle):
// the few most recent are kept.
constexpr std::size_t kUnclaimedLimit = 32;

// Takes over the error and frees it. The remote name is read before stripping, which cuts the
// "GDBus.Error:name: " prefix from the message. `name` stays empty for errors raised locally, such
// as a timeout, so callers can tell the two apart.
PortalBus::CallError takeError(GError* error) {
    PortalBus::CallError result;
    if (!error) {
        result.message = "unknown D-Bus error";
        return result;
    }
    if (gchar* remote = g_dbus_error_get_remote_error(error)) {
        result.name = remote;
        g_free(remote);
        g_dbus_error_strip_remote_error(error);
    }
    result.message = error->message;
    g_error_free(error);
    return result;
}

// ":1.42" → "1_42", the sender element of request and session paths.
std::string senderElement(const char* uniqueName) {
    std::string element;
    for (const char* c = uniqueName; c && *c; ++c) {
        if (*c == ':') continue;
        element += *c == '.' ? '_' : *c;
    }
    return element;
}

// GDBus takes an int, so longer durations are clamped to `G_MAXINT`, which it treats as no timeout
// at all.
int milliseconds(std::chrono::milliseconds duration) {
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(duration.count(), G_MAXINT));
}

// Shared by the `request` call that waits and the map that `deliver` searches. While `waiting` is
// true an answer goes into `response`; afterwards it goes to `late`. Both fields change under the
// mutex, so one answer cannot take both ways.
struct Pending {
    std::optional<PortalBus::Response> response;
    bool waiting = true;
    std::function<void(PortalBus::Response)> late;
};

}  // namespace

struct PortalBus::Impl {
    std::unique_ptr<PrivateSessionBus> bus;
    // Borrowed from `bus`, so it must not be used after `bus` is reset.
    GDBusConnection* connection = nullptr;  // the bus's
    std::string portalName;
    std::string sender;
    std::vector<guint> subscriptions;
    // Held by pointer because each signal subscription has the address of its entry as user data,
    // and a growing vector would move plain elements.
    std::vector<std::unique_ptr<Subscription>> handlers;
    std::atomic<std::uint64_t> nextToken = 0;

    std::mutex mutex;  // guards the three below
    std::condition_variable answered;
    std::map<std::string, std::shared_ptr<Pending>> pending;  // by request path
    std::deque<std::pair<std::string, Response>> unclaimed;

    // Calls made with callAsync: cancelled when the bus goes, and waited
    // for (they come back at the bus thread's next turn) so none is lost
    // holding its callback.
    GCancellable* cancellable = g_cancellable_new();
    std::condition_variable drained;
    int outstanding = 0;  // guarded by `mutex`

    // The order matters: cancelled calls need the running bus thread to come back, and
    // unsubscribing needs the connection. The cancellable goes last, since `onAsyncPortalReply`
    // reads it on that thread.
    ~Impl() {
        g_cancellable_cancel(cancellable);
        {
            std::unique_lock lock(mutex);
            drained.wait_for(lock, std::chrono::seconds(1), [&] { return outstanding == 0; });
        }
        for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(connection, id);
        // A signal already queued may still be dispatched: stop the thread
        // while the handlers and the pending answers are still here.
        bus.reset();
        g_object_unref(cancellable);
    }

    // No object path is given, so a subscription matches signals from any path of the portal;
    // `deliver` sorts out responses by path.
    guint subscribe(const char* interface, const char* member, GDBusSignalCallback callback, gpointer data) {
        return g_dbus_connection_signal_subscribe(connection, portalName.c_str(), interface, member, nullptr, nullptr,
                                                  G_DBUS_SIGNAL_FLAGS_NONE, callback, data, nullptr);
    }

    static void onSignal(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                         GVariant* parameters, gpointer data) {
        (*static_cast<Subscription*>(data)).handler(path, parameters);
    }

    static void onResponse(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
        // `g_variant_get` needs a matching type, so a malformed signal is dropped here. The "@"
        // format yields a new reference, which `response.results` takes over.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
        Response response;
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response.code, &results);
        response.results.reset(results);
        static_cast<Impl*>(data)->deliver(path, std::move(response));
    }

    // Runs on the bus's thread and has three outcomes: an unknown path is stored, a waiting
    // request is woken, and one that has given up gets its late callback.
    void deliver(const std::string& path, Response response) {
        std::unique_lock lock(mutex);
        auto found = pending.find(path);
        if (found == pending.end()) {
            // The signal can overtake the reply that names its path, so it is kept for
            // `takeUnclaimed`. A 33rd entry pushes out the oldest.
            unclaimed.emplace_back(path, std::move(response));
            if (unclaimed.size() > kUnclaimedLimit) unclaimed.pop_front();
            return;
        }
        std::shared_ptr<Pending> request = found->second;
        if (request->waiting) {
            request->response = std::move(response);
            // The entry stays in the map; `request` removes it when it wakes. All waiters are
            // notified because they share this condition, and each checks its own response.
            answered.notify_all();
            return;
        }
        pending.erase(found);
        auto late = std::move(request->late);
        // The callback runs without the mutex so that it may use the bus again without locking
        // itself out. The local `request` keeps the entry alive after the erase.
        lock.unlock();
        if (late) late(std::move(response));
    }

    // The caller must hold the mutex.
    std::optional<Response> takeUnclaimed(const std::string& path) {
        for (auto it = unclaimed.begin(); it != unclaimed.end(); ++it) {
            if (it->first != path) continue;
            Response response = std::move(it->second);
            unclaimed.erase(it);
            return response;
        }
        return std::nullopt;
    }
};

PortalBus::PortalBus(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PortalBus::~PortalBus() = default;

std::expected<std::unique_ptr<PortalBus>, std::string> PortalBus::connect(std::string portalName,
                                                                           std::vector<Subscription> signals) {
    auto bus = PrivateSessionBus::open();
    if (!bus) return std::unexpected(bus.error());

    auto impl = std::make_unique<Impl>();
    impl->bus = std::move(*bus);
    impl->connection = impl->bus->connection();
    impl->portalName = std::move(portalName);
    impl->sender = senderElement(g_dbus_connection_get_unique_name(impl->connection));
    // GDBus delivers signals to the main context that is current when subscribing, so the
    // subscriptions are made through the bus and not directly here.
    impl->bus->attach([&] {
        impl->subscriptions.push_back(impl->subscribe(kRequestInterface, "Response", &Impl::onResponse, impl.get()));
        for (Subscription& signal : signals) {
            impl->handlers.push_back(std::make_unique<Subscription>(std::move(signal)));
            Subscription& kept = *impl->handlers.back();
            impl->subscriptions.push_back(
                impl->subscribe(kept.interface.c_str(), kept.member.c_str(), &Impl::onSignal, &kept));
        }
    });
    impl->bus->start();
    return std::unique_ptr<PortalBus>(new PortalBus(std::move(impl)));
}

// The counter is atomic, so threads get different tokens without the mutex: "lomantis1",
// "lomantis2" and so on. They are unique within one connection, which is enough as request paths
// contain the sender too.
std::string PortalBus::newToken() { return "lomantis" + std::to_string(++impl_->nextToken); }

std::expected<std::uint32_t, PortalBus::CallError> PortalBus::version(const char* interface,
                                                                      std::chrono::milliseconds timeout) {
    auto reply = call(kDesktopPath, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", interface, "version"), timeout);
    if (!reply) return std::unexpected(reply.error());
    GVariant* value = nullptr;
    // Both type checks guard the reads that follow them, because the reply comes from another
    // process. Unpacking "(v)" gives a new reference, which `held` releases on either way out.
    if (!g_variant_is_of_type(reply->get(), G_VARIANT_TYPE("(v)"))) {
        return std::unexpected(CallError{"", "the version is not a variant"});
    }
    g_variant_get(reply->get(), "(v)", &value);
    VariantPtr held(value);
    if (!g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        return std::unexpected(CallError{"", "the version is not a number"});
    }
    return g_variant_get_uint32(value);
}

std::expected<VariantPtr, PortalBus::CallError> PortalBus::call(const char* objectPath, const char* interface,
                                                                const char* method, GVariant* parameters,
                                                                std::chrono::milliseconds timeout) {
    return callService(impl_->portalName.c_str(), objectPath, interface, method, parameters, timeout);
}

// Blocks until the reply or the timeout. With `NO_AUTO_START` a service that is not running gives
// an error instead of being launched; this holds for `call`, `version` and `request` too, as they
// all come through here. A floating `parameters` is consumed.
std::expected<VariantPtr, PortalBus::CallError> PortalBus::callService(const char* busName, const char* objectPath,
                                                                       const char* interface, const char* method,
                                                                       GVariant* parameters,
                                                                       std::chrono::milliseconds timeout) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(impl_->connection, busName, objectPath, interface, method, parameters, nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, milliseconds(timeout), nullptr, &error);
    if (!reply) return std::unexpected(takeError(error));
    return VariantPtr(reply);
}

std::expected<PortalBus::AnswerWithDescriptors, PortalBus::CallError> PortalBus::callForDescriptors(
    const char* objectPath, const char* interface, const char* method, GVariant* parameters,
    std::chrono::milliseconds timeout) {
    GError* error = nullptr;
    GUnixFDList* received = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        impl_->connection, impl_->portalName.c_str(), objectPath, interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, milliseconds(timeout), nullptr, &received, nullptr, &error);
    if (!reply) return std::unexpected(takeError(error));
    AnswerWithDescriptors answer{.answer = VariantPtr(reply), .descriptors = {}};
    // No list comes back when the reply carries no descriptors. Stealing them keeps them open when
    // the list is released, and `g_free` frees just the array of numbers.
    if (received) {
        gint count = 0;
        gint* descriptors = g_unix_fd_list_steal_fds(received, &count);
        answer.descriptors.assign(descriptors, descriptors + count);
        g_free(descriptors);
        g_object_unref(received);
    }
    return answer;
}

namespace {

struct AsyncPortalCall {
    PortalBus::Impl* impl;
    PortalBus::CallDone done;
};

void onAsyncPortalReply(GObject* source, GAsyncResult* result, gpointer data);

}  // namespace

void PortalBus::callAsync(const char* objectPath, const char* interface, const char* method, GVariant* parameters,
                          std::chrono::milliseconds timeout, CallDone done) {
    // Freed by `onAsyncPortalReply`, which runs for a cancelled call as well.
    auto* call = new AsyncPortalCall{impl_.get(), std::move(done)};
    {
        std::lock_guard lock(impl_->mutex);
        // Counted before the call is handed over, so the destructor also waits for one that has
        // not started yet.
        ++impl_->outstanding;
    }
    // Started on the bus's thread: answered there.
    VariantPtr held(g_variant_ref_sink(parameters));
    // The lambda runs later on another thread, so it owns copies of the strings and a real
    // reference to the parameters, which may be floating when passed in. The `shared_ptr` keeps
    // the lambda copyable.
    impl_->bus->invoke([call, objectPath = std::string(objectPath), interface = std::string(interface),
                        method = std::string(method), parameters = std::shared_ptr<GVariant>(held.release(), &g_variant_unref),
                        timeout] {
        Impl* impl = call->impl;
        g_dbus_connection_call(impl->connection, impl->portalName.c_str(), objectPath.c_str(), interface.c_str(),
                               method.c_str(), parameters.get(), nullptr, G_DBUS_CALL_FLAGS_NONE, milliseconds(timeout),
                               impl->cancellable, &onAsyncPortalReply, call);
    });
}

namespace {

void onAsyncPortalReply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<AsyncPortalCall*>(data);
    PortalBus::Impl* impl = call->impl;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Once the bus is being destroyed, `done` is not called, even if a reply made it in time; what
    // it refers to may be going away as well. The reply or error still has to be freed.
    if (!g_cancellable_is_cancelled(impl->cancellable)) {
        if (reply) {
            call->done(VariantPtr(reply));
        } else {
            call->done(std::unexpected(takeError(error)));
        }
    } else {
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
    }
    // The callback and whatever it captured are destroyed before the count drops, so nothing of it
    // is left when the destructor stops waiting. `done` ran without the mutex and may have started
    // another call: the count then goes from 1 to 2 and back to 1, and the destructor waits for
    // that one too.
    delete call;
    std::lock_guard lock(impl->mutex);
    if (--impl->outstanding == 0) impl->drained.notify_all();
}

}  // namespace

// Without a callback GDBus asks for no reply, so a failure goes unnoticed. It returns without
// waiting.
void PortalBus::send(const char* objectPath, const char* interface, const char* method, GVariant* parameters) {
    g_dbus_connection_call(impl_->connection, impl_->portalName.c_str(), objectPath, interface, method, parameters,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// Gives an error when the call fails, a response when one comes within `wait`, and an empty
// optional when none has come yet. In that last case `late` gets the answer if it arrives
// afterwards; in the other two it is not called.
std::expected<std::optional<PortalBus::Response>, PortalBus::CallError> PortalBus::request(
    const char* interface, const char* method, const std::function<GVariant*(const std::string& token)>& makeParameters,
    std::chrono::milliseconds callTimeout, std::chrono::milliseconds wait, std::function<void(Response)> late) {
    Impl& impl = *impl_;
    const std::string token = newToken();
    // For sender ":1.42" and token "lomantis7" the path ends in "/request/1_42/lomantis7". The
    // portal can choose this path only if `makeParameters` passes the token on to it.
    const std::string expected = std::string(kDesktopPath) + "/request/" + impl.sender + "/" + token;
    auto request = std::make_shared<Pending>();
    request->late = std::move(late);
    {
        std::lock_guard lock(impl.mutex);
        // Registered before the call, because the bus's thread may deliver the answer before the
        // call has returned.
        impl.pending[expected] = request;
    }
    auto reply = call(kDesktopPath, interface, method, makeParameters(token), callTimeout);
    std::string handle = expected;
    if (reply && g_variant_is_of_type(reply->get(), G_VARIANT_TYPE("(o)"))) {
        const gchar* path = nullptr;
        g_variant_get(reply->get(), "(&o)", &path);
        handle = path;
    }

    std::unique_lock lock(impl.mutex);
    if (!reply) {
        impl.pending.erase(expected);
        return std::unexpected(reply.error());
    }
    if (handle != expected) {
        // An older portal chose the path itself.
        impl.pending.erase(expected);
        impl.pending[handle] = request;
        // The answer may have come under the portal's own path before that path was known here, in
        // which case `deliver` put it aside. Registering and searching under one lock leaves no
        // gap between them.
        if (!request->response) request->response = impl.takeUnclaimed(handle);
    }
    // An answer that is already there ends the wait at once. The mutex is released while waiting,
    // so `deliver` can get in.
    impl.answered.wait_for(lock, wait, [&] { return request->response.has_value(); });
    if (request->response) {
        impl.pending.erase(handle);
        return std::move(request->response);
    }
    // The entry stays in the map so that `deliver` can still find it. The lock has been held since
    // the last look at `response`, so an answer cannot slip in between and be lost.
    request->waiting = false;
    return std::optional<Response>{};
}

}  // namespace tavrin::platform
