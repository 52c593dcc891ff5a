/*
 * Reads window properties over a private XCB connection to tell which process is in front, brings
 * a process's window forward, and types the paste shortcut. connect() fills a Connection with the
 * root window and the interned atoms, and the window methods work through its helpers: ownerOf
 * climbs from a window to a process, topLevelWindows lists candidates and isViewable sifts them.
 * Failed requests surface as an empty list, an empty optional or false rather than as exceptions.
 */
#include "platform/linux/x11/XcbFrontApplication.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavrin::platform {

namespace {

// The 0 asks the server to create a name it does not know yet, so XCB_ATOM_NONE means that the
// request itself failed.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    auto* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// An empty result covers a failed request, an absent property and one of another type. `length`
// counts 32-bit units, whereas the reply's value length is in bytes, hence the division by 4: 8
// bytes are 2 values.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                     std::uint32_t length = 1) {
    std::vector<std::uint32_t> values;
    auto cookie = xcb_get_property(c, 0, window, property, type, 0, length);
    auto* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply) return values;
    if (reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        values.assign(data, data + count);
    }
    std::free(reply);
    return values;
}

}  // namespace

// Owns the connection. The destructor also runs on the early returns of connect(), so a connection
// that fails a later check is closed too.
struct XcbFrontApplication::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    ~Connection() {
        if (c) xcb_disconnect(c);
    }

    // The climb stops at the root or after 32 levels, and ends early when a window has gone. An
    // owner of 0 counts as none named.
    std::optional<std::int32_t> ownerOf(xcb_window_t window) const {
        // The window itself or its nearest ancestor that names its owner.
        for (int depth = 0; window != XCB_WINDOW_NONE && window != root && depth < 32; ++depth) {
            const auto pid = cardinals(c, window, wmPid, XCB_ATOM_CARDINAL);
            if (!pid.empty() && pid[0] != 0) return static_cast<std::int32_t>(pid[0]);
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
            if (!tree) return std::nullopt;
            window = tree->parent;
            std::free(tree);
        }
        return std::nullopt;
    }

    std::vector<xcb_window_t> topLevelWindows() const {
        // Up to 4096 windows are read from the window manager's list; when that is absent or
        // empty, the root's direct children stand in.
        const auto listed = cardinals(c, root, clientList, XCB_ATOM_WINDOW, 4096);
        if (!listed.empty()) return {listed.begin(), listed.end()};
        std::vector<xcb_window_t> windows;
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (!tree) return windows;
        const auto* children = xcb_query_tree_children(tree);
        windows.assign(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        return windows;
    }

    bool isViewable(xcb_window_t window) const {
        auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        if (!attributes) return false;
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }
};

std::expected<std::unique_ptr<XcbFrontApplication>, std::string> XcbFrontApplication::connect() {
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->c = xcb_connect(nullptr, &screenNumber);
    if (!connection->c || xcb_connection_has_error(connection->c)) return std::unexpected("no X11 display");
    const xcb_setup_t* setup = xcb_get_setup(connection->c);
    auto screens = xcb_setup_roots_iterator(setup);
    // Walks to the screen that the display name selected; a number past the last screen leaves rem
    // at 0.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) return std::unexpected("no X11 screen");
    connection->root = screens.data->root;
    // This reply is cached by the connection and must not be freed.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection->c, &xcb_test_id);
    if (!xtest || !xtest->present) return std::unexpected("the display has no XTest");
    connection->activeWindow = intern(connection->c, "_NET_ACTIVE_WINDOW");
    connection->wmPid = intern(connection->c, "_NET_WM_PID");
    connection->clientList = intern(connection->c, "_NET_CLIENT_LIST");
    return std::unique_ptr<XcbFrontApplication>(new XcbFrontApplication(std::move(connection)));
}

XcbFrontApplication::XcbFrontApplication(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
XcbFrontApplication::~XcbFrontApplication() = default;

std::optional<std::int32_t> XcbFrontApplication::frontmostProcessIdentifier() {
    const Connection& x = *connection_;
    const auto active = cardinals(x.c, x.root, x.activeWindow, XCB_ATOM_WINDOW);
    // An active window without an owner ends the search here; the input focus is asked for only
    // when no window is active.
    if (!active.empty() && active[0] != XCB_WINDOW_NONE) return x.ownerOf(active[0]);
    auto* focus = xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr);
    if (!focus) return std::nullopt;
    const xcb_window_t window = focus->focus;
    std::free(focus);
    if (window == XCB_WINDOW_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT) return std::nullopt;
    return x.ownerOf(window);
}

bool XcbFrontApplication::isRunning(std::int32_t processIdentifier) {
    // Signal 0 delivers nothing and just checks the process; EPERM means it exists but belongs to
    // another user. Zero and negative numbers would address process groups, so they are refused
    // first.
    return processIdentifier > 0 && (::kill(processIdentifier, 0) == 0 || errno == EPERM);
}

bool XcbFrontApplication::activate(std::int32_t processIdentifier) {
    const Connection& x = *connection_;
    for (const xcb_window_t window : x.topLevelWindows()) {
        if (!x.isViewable(window)) continue;
        const auto pid = cardinals(x.c, window, x.wmPid, XCB_ATOM_CARDINAL);
        // The window's own property decides here, without the climb of ownerOf.
        if (pid.empty() || static_cast<std::int32_t>(pid[0]) != processIdentifier) continue;
        // Ask the window manager (source 2: a pager or tool acting for the user)...
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = x.activeWindow;
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x.c, 0, x.root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        // ...and, where there is none, raise it and give it the keyboard ourselves.
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x.c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // A checked request, since the window may have been unmapped after isViewable and the
        // server then refuses the focus. Waiting for the answer also sends out the two unchecked
        // requests above.
        auto cookie = xcb_set_input_focus_checked(x.c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        if (auto* error = xcb_request_check(x.c, cookie)) {
            std::free(error);
            return false;
        }
        return true;
    }
    return false;
}

bool XcbFrontApplication::postPaste() {
    xcb_connection_t* c = connection_->c;
    // Allocated anew in each call, so the key codes come from the layout in force now.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols) return false;
    xcb_keycode_t* control = xcb_key_symbols_get_keycode(symbols, XK_Control_L);
    xcb_keycode_t* v = xcb_key_symbols_get_keycode(symbols, XK_v);
    bool posted = false;
    // A list is null when the layout has no such key; nothing is posted then, and free() below
    // accepts the null.
    if (control && v && control[0] != XCB_NO_SYMBOL && v[0] != XCB_NO_SYMBOL) {
        const xcb_window_t root = connection_->root;
        // Control goes down first and comes up last, so the other key is pressed and released
        // while it is held.
        xcb_test_fake_input(c, XCB_KEY_PRESS, control[0], XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_PRESS, v[0], XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, v[0], XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, control[0], XCB_CURRENT_TIME, root, 0, 0, 0);
        // A round trip: the server has taken the keys when it answers.
        auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        posted = focus != nullptr && !xcb_connection_has_error(c);
        std::free(focus);
    }
    std::free(control);
    std::free(v);
    xcb_key_symbols_free(symbols);
    return posted;
}

}  // namespace tavrin::platform
