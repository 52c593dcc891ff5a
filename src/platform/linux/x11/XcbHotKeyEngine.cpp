/*
 * Delivers global hot keys by grabbing keys on the X11 root window. XcbHotKeyConnection::open()
 * prepares a connection, and makeXcbHotKeyEngine() moves it into an engine with an event thread of
 * its own. Registration turns a key into grabs, asks the server for them and records them under an
 * identifier; the event thread matches incoming presses against those records and posts the
 * identifier to the main executor, where the handler table dispatches it. The records and the key
 * symbol table are shared by both threads under one mutex, while the grab counts stay outside it.
 */
#include "platform/linux/x11/XcbHotKeyEngine.h"

#include "core/base/StepTrace.h"
#include "core/config/X11HotKey.h"
#include "platform/hotkeys/HotKeyHandlerTable.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The XKB header names a structure member "explicit".
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace tavrin::platform {

namespace {

constexpr std::uint16_t kLockMask = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t kNumLockMask = XCB_MOD_MASK_2;
// A grab matches the exact modifier state, so a hot key grabbed without the lock bits would go
// dead while Caps Lock or Num Lock is on. Every key code is therefore grabbed four times: with
// neither lock, with either one, and with both.
constexpr std::uint16_t kLockVariants[] = {0, kLockMask, kNumLockMask, kLockMask | kNumLockMask};
// The bits that tell hot keys apart. Masking with them drops the lock bits, and the pointer button
// bits that a key event's state also carries.
constexpr std::uint16_t kHotKeyModifiers =
    X11HotKey::shiftMask | X11HotKey::controlMask | X11HotKey::mod1Mask | X11HotKey::mod4Mask;
// The X protocol's error code for a grab that another client already holds.
constexpr std::uint8_t kBadAccess = 10;

// Ordered by key code, then modifiers, so that it can serve as a map key in grabCounts_.
struct Grab {
    xcb_keycode_t keycode;
    std::uint16_t modifiers;
    auto operator<=>(const Grab&) const = default;
};

// Asks the server to send a held key's repeats as presses only, without the
// release it would otherwise put before each (XKB's detectable auto-repeat
// for this client). True when the server does so.
bool useDetectableAutoRepeat(xcb_connection_t* connection) {
    // The extension has to be negotiated before any other XKB request of this client is accepted.
    auto* used = xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool supported = used != nullptr && used->supported;
    std::free(used);
    if (!supported) return false;
    // A client that uses XKB gets the core MappingNotify only for the parts
    // of the map it selects; the key symbol table follows those.
    constexpr std::uint16_t kMapParts = XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
    xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_MAP_NOTIFY, 0, 0, kMapParts,
                          kMapParts, nullptr);
    constexpr std::uint32_t kDetectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    auto* flags = xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, kDetectable, kDetectable, 0, 0, 0), nullptr);
    // The reply holds the flags now in force, so this tests what the server granted, not what was
    // asked.
    const bool detectable = flags != nullptr && (flags->value & kDetectable) != 0;
    std::free(flags);
    return detectable;
}

class XcbHotKeyEngine final : public HotKeyEngine {
public:
    // The thread starts in the body, once the members it reads are initialised. From then on the
    // destructor releases the connection and the key symbols.
    XcbHotKeyEngine(xcb_connection_t* connection, xcb_window_t root, bool detectableRepeat,
                    xcb_key_symbols_t* keySymbols, Executor& mainExecutor)
        : connection_(connection),
          root_(root),
          detectableRepeat_(detectableRepeat),
          keySymbols_(keySymbols),
          wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          mainExecutor_(mainExecutor) {
        thread_ = std::thread([this] { runEventThread(); });
    }

    // The flag is set before the wake-up, so the thread finds it when poll returns. The join has
    // to come before anything is freed, because the thread uses the connection, the key symbols
    // and the descriptor until it ends. The flush sends the ungrab requests out before the
    // connection closes.
    ~XcbHotKeyEngine() override {
        stopping_ = true;
        wakeEventThread();
        thread_.join();
        for (const auto& [grab, count] : grabCounts_) ungrab(grab);
        xcb_flush(connection_);
        xcb_key_symbols_free(keySymbols_);
        xcb_disconnect(connection_);
        close(wake_);
    }

    std::expected<HandlerId, HotKeyRegistrationError> installHandler(Handler handler) override {
        return handlers_->add(std::move(handler));
    }

    void removeHandler(HandlerId handler) override { handlers_->remove(handler); }

    // Grabs first and records afterwards, so a refused key leaves no record behind. A press that
    // arrives between the two steps finds no identifier and is dropped.
    std::expected<void, HotKeyRegistrationError> registerHotKey(const HotKeyConfiguration& configuration,
                                                                std::uint32_t identifier) override {
        auto key = X11HotKey::fromConfiguration(configuration);
        if (!key) return std::unexpected(HotKeyRegistrationError{HotKeyRegistrationError::kHotKeyInvalid});
        std::vector<Grab> grabs = grabsFor(*key);
        // No key of the current layout produces this symbol.
        if (grabs.empty()) return std::unexpected(HotKeyRegistrationError{HotKeyRegistrationError::kHotKeyInvalid});
        if (auto grabbed = grabAll(grabs); !grabbed) return std::unexpected(grabbed.error());
        std::lock_guard lock(mutex_);
        registrations_[identifier] = std::move(grabs);
        return {};
    }

    // The record goes first, so the event thread stops matching the key before its grabs are
    // released. The lock is dropped before the round trip in sync(), which would otherwise hold up
    // that thread. An unknown identifier changes nothing.
    void unregisterHotKey(std::uint32_t identifier) override {
        std::vector<Grab> grabs;
        {
            std::lock_guard lock(mutex_);
            auto found = registrations_.find(identifier);
            if (found == registrations_.end()) return;
            grabs = std::move(found->second);
            registrations_.erase(found);
        }
        for (const Grab& grab : grabs) release(grab);
        sync();
    }

private:
    // A symbol can sit on several keys, and all of them are taken: two key codes give 2 x 4 = 8
    // grabs. The lock keeps the event thread from refreshing the symbol table during the lookup. A
    // null list yields an empty result.
    std::vector<Grab> grabsFor(const X11HotKey& key) {
        std::vector<Grab> grabs;
        std::lock_guard lock(mutex_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(keySymbols_, key.keysym);
        for (xcb_keycode_t* code = codes; code && *code != XCB_NO_SYMBOL; ++code) {
            for (std::uint16_t variant : kLockVariants) {
                grabs.push_back({*code, static_cast<std::uint16_t>(key.modifiers | variant)});
            }
        }
        std::free(codes);
        return grabs;
    }

    // Grabs every variant not yet held by this process; on any error
    // releases what this call took.
    std::expected<void, HotKeyRegistrationError> grabAll(const std::vector<Grab>& grabs) {
        std::vector<std::pair<Grab, xcb_void_cookie_t>> requested;
        for (const Grab& grab : grabs) {
            // A grab already held for another registration is left out, since undoing a failed
            // call would otherwise take it away from that registration.
            if (grabCounts_.contains(grab)) continue;
            requested.emplace_back(grab, xcb_grab_key_checked(connection_, 1, root_, grab.modifiers, grab.keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        std::optional<HotKeyRegistrationError> failure;
        std::vector<Grab> taken;
        // All requests were sent before the first answer is awaited. The loop goes on after an
        // error, so that `taken` names every grab to undo; with several errors the last one is
        // reported.
        for (auto& [grab, cookie] : requested) {
            if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                failure = HotKeyRegistrationError{error->error_code == kBadAccess
                                                      ? HotKeyRegistrationError::kHotKeyExists
                                                      : HotKeyRegistrationError::kHotKeyInvalid};
                std::free(error);
            } else {
                taken.push_back(grab);
            }
        }
        // Checking requests may have queued events the event thread has
        // not seen through its descriptor.
        wakeEventThread();
        if (failure) {
            for (const Grab& grab : taken) ungrab(grab);
            sync();
            return std::unexpected(*failure);
        }
        // Counted only after full success, and for the whole list, including grabs that were
        // already held.
        for (const Grab& grab : grabs) ++grabCounts_[grab];
        return {};
    }

    // Two registrations sharing a grab hold a count of 2: the first release lowers it to 1 and
    // keeps the key, the second reaches 0 and gives it back. The ungrab request is merely queued
    // here; the caller's sync() sends it.
    void release(const Grab& grab) {
        auto found = grabCounts_.find(grab);
        if (found == grabCounts_.end()) return;
        if (--found->second == 0) {
            grabCounts_.erase(found);
            ungrab(grab);
        }
    }

    void ungrab(const Grab& grab) { xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers); }

    // A round trip: once it returns, the server has carried out every request
    // sent before it, so a released key is free for other clients.
    void sync() {
        // The focus itself is of no interest, just the wait for the reply. That wait may move
        // events from the socket into XCB's queue, where poll() does not see them, hence the
        // wake-up.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        wakeEventThread();
    }

    // Writes add up in the eventfd's counter, so several wake-ups before the thread looks are
    // cleared by a single read.
    void wakeEventThread() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(wake_, &one, sizeof one);
    }

    void runEventThread() {
        pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}};
        while (!stopping_) {
            // Drained before every wait: events XCB has already read from the socket no longer
            // make the descriptor readable, and poll() could sleep on top of them.
            drainEvents();
            // A broken connection ends the thread, and no hot key arrives after that.
            if (xcb_connection_has_error(connection_)) return;
            // With no time limit, the wait ends through the X socket, the eventfd or an
            // interrupting signal; the signal case goes round again.
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents & POLLIN) {
                // Reading resets the counter to 0; left unread, it would make each later poll()
                // return at once.
                std::uint64_t count = 0;
                [[maybe_unused]] auto read = ::read(wake_, &count, sizeof count);
            }
        }
    }

    void drainEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            handleEvent(event);
            std::free(event);
        }
    }

    void handleEvent(xcb_generic_event_t* event) {
        // The top bit marks events sent by another client and is masked off. Errors of unchecked
        // requests also come through this queue, with type 0, and end in the default case.
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (isRepeat(*press)) return;
            if (auto identifier = identifierFor(press->detail, press->state)) {
                traceStep("hotkey-received");
                post(*identifier);
            }
            break;
        }
        case XCB_KEY_RELEASE: {
            auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
            // Both ways of spotting repeats are kept up to date here: held_ serves the detectable
            // mode, lastRelease_ the time stamp comparison.
            held_.erase(release->detail);
            lastRelease_[release->detail] = release->time;
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            // grabsFor reads the same table on the registering thread.
            std::lock_guard lock(mutex_);
            xcb_refresh_keyboard_mapping(keySymbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            break;
        }
        default:
            break;
        }
    }

    // With detectable auto-repeat a repeat is a press of a key that has not
    // been released since its last press; a grabbed key's release always
    // comes to the grabbing client, so a new press always follows one.
    // Without it, the server puts a release with the same time stamp before
    // each repeat; two quick real presses can look alike then.
    bool isRepeat(const xcb_key_press_event_t& press) {
        // insert() reports false for a key that is already in the set. The first press is inserted
        // and counts as new, a second one without a release between them is a repeat, and the
        // release clears the entry.
        if (detectableRepeat_) return !held_.insert(press.detail).second;
        // A release at 5000 followed by a press at 5000 is taken for a repeat; a press at 5040 is
        // a new one.
        auto released = lastRelease_.find(press.detail);
        return released != lastRelease_.end() && released->second == press.time;
    }

    // Both sides are reduced to the hot key modifiers, so the four lock variants of a grab all
    // compare equal to one press, whatever the lock state. Should two registrations hold the same
    // key, the lowest identifier wins, because the map is walked in order.
    std::optional<std::uint32_t> identifierFor(xcb_keycode_t keycode, std::uint16_t state) {
        const Grab pressed{keycode, static_cast<std::uint16_t>(state & kHotKeyModifiers)};
        std::lock_guard lock(mutex_);
        for (const auto& [identifier, grabs] : registrations_) {
            for (const Grab& grab : grabs) {
                if (Grab{grab.keycode, static_cast<std::uint16_t>(grab.modifiers & kHotKeyModifiers)} == pressed) {
                    return identifier;
                }
            }
        }
        return std::nullopt;
    }

    // Called on the event thread. The job may run after the engine is gone; the weak pointer has
    // expired by then and the press is dropped.
    void post(std::uint32_t identifier) {
        std::weak_ptr<HotKeyHandlerTable> weak = handlers_;
        mainExecutor_.post([weak, identifier] {
            if (auto table = weak.lock()) table->dispatch(identifier);
        });
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    const bool detectableRepeat_;
    xcb_key_symbols_t* keySymbols_;
    int wake_;
    // Held by reference and used by the event thread until the join, so the executor has to
    // outlive the engine.
    Executor& mainExecutor_;
    // Posted press jobs hold it weakly.
    std::shared_ptr<HotKeyHandlerTable> handlers_ = std::make_shared<HotKeyHandlerTable>();
    std::map<Grab, int> grabCounts_;  // main thread
    std::mutex mutex_;                // guards registrations_ and keySymbols_
    std::map<std::uint32_t, std::vector<Grab>> registrations_;
    std::set<xcb_keycode_t> held_;                          // event thread
    std::map<xcb_keycode_t, xcb_timestamp_t> lastRelease_;  // event thread
    // Atomic because the destroying thread sets it while the event thread reads it.
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace

// Holds the opened pieces until an engine takes them. Whatever is still set at destruction is
// released, the key symbols ahead of the connection they were made from, as in the engine's own
// destructor.
struct XcbHotKeyConnection::Parts {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    bool detectableRepeat = false;
    xcb_key_symbols_t* keySymbols = nullptr;

    ~Parts() {
        if (keySymbols) xcb_key_symbols_free(keySymbols);
        if (connection) xcb_disconnect(connection);
    }
};

std::expected<XcbHotKeyConnection, HotKeyRegistrationError> XcbHotKeyConnection::open() {
    auto parts = std::make_unique<Parts>();
    int screenNumber = 0;
    parts->connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect reports failure through this state rather than a null pointer, and even a failed
    // connection needs the xcb_disconnect that Parts performs.
    if (xcb_connection_has_error(parts->connection)) {
        return std::unexpected(HotKeyRegistrationError{HotKeyRegistrationError::kNoDisplay});
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(parts->connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return std::unexpected(HotKeyRegistrationError{HotKeyRegistrationError::kNoDisplay});
    parts->root = screens.data->root;
    parts->detectableRepeat = useDetectableAutoRepeat(parts->connection);
    parts->keySymbols = xcb_key_symbols_alloc(parts->connection);
    // The keyboard's map, which every registration reads: fetched now.
    (void)xcb_key_symbols_get_keysym(parts->keySymbols, xcb_get_setup(parts->connection)->min_keycode, 0);
    return XcbHotKeyConnection(std::move(parts));
}

XcbHotKeyConnection::XcbHotKeyConnection(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defaulted here, where Parts is a complete type, as the unique_ptr needs that to delete it.
XcbHotKeyConnection::XcbHotKeyConnection(XcbHotKeyConnection&& other) noexcept = default;
XcbHotKeyConnection& XcbHotKeyConnection::operator=(XcbHotKeyConnection&& other) noexcept = default;
XcbHotKeyConnection::~XcbHotKeyConnection() = default;

std::unique_ptr<HotKeyEngine> makeXcbHotKeyEngine(XcbHotKeyConnection opened, Executor& mainExecutor) {
    // The engine owns the connection and the key symbols from here on.
    std::unique_ptr<XcbHotKeyConnection::Parts> parts = std::move(opened.parts_);
    auto engine = std::make_unique<XcbHotKeyEngine>(parts->connection, parts->root, parts->detectableRepeat,
                                                    parts->keySymbols, mainExecutor);
    // Cleared only after the engine exists: if its construction throws, Parts still releases both
    // pieces, and after success they are not freed a second time.
    parts->connection = nullptr;
    parts->keySymbols = nullptr;
    return engine;
}

std::expected<std::unique_ptr<HotKeyEngine>, HotKeyRegistrationError> makeXcbHotKeyEngine(Executor& mainExecutor) {
    auto connection = XcbHotKeyConnection::open();
    if (!connection) return std::unexpected(connection.error());
    return makeXcbHotKeyEngine(std::move(*connection), mainExecutor);
}

}  // namespace tavrin::platform
