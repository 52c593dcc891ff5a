#pragma once
// Global hot keys on an X11 display through XCB key grabs on the root window.
//
// A combination is grabbed on every key code that produces its key symbol and
// in four variants, with and without Caps Lock and Num Lock (Lock, Mod2), so
// the key works whatever lock state the keyboard is in. Every grab request is
// checked: a grab that another client already holds comes back as an
// asynchronous BadAccess error, which turns the whole registration into
// kHotKeyExists and releases the variants that did succeed, so a refused key
// leaves nothing behind. Combinations this process grabs for two identifiers
// (a re-registration under a new identifier) are reference-counted and
// released only with their last identifier.
//
// Events are read on a private thread that blocks in poll(); presses are
// handed to the handlers as jobs on the main executor. An automatic key
// repeat is not a new press: the engine asks for XKB's detectable
// auto-repeat, under which a repeat is a press without a release since the
// last one (a server without it puts a release with the same time stamp
// before each repeat, and the engine goes by that instead). Every public
// member is for the main thread; the engine must outlive the managers that
// use it.

#include "core/async/Executor.h"
#include "platform/hotkeys/HotKeyEngine.h"

#include <expected>
#include <memory>

namespace tavrin::platform {

// The engine's own connection to $DISPLAY, opened and set up (XKB's
// auto-repeat, the keyboard's key symbols) ahead of the engine, on any
// thread: the program opens it while its toolkit starts, so those round
// trips to the X server are not on the way to its first window. Closed
// when dropped unused.
class XcbHotKeyConnection {
public:
    // kNoDisplay when there is no display or no screen.
    static std::expected<XcbHotKeyConnection, HotKeyRegistrationError> open();
    ~XcbHotKeyConnection();
    XcbHotKeyConnection(XcbHotKeyConnection&& other) noexcept;
    XcbHotKeyConnection& operator=(XcbHotKeyConnection&& other) noexcept;

    struct Parts;

private:
    friend std::unique_ptr<HotKeyEngine> makeXcbHotKeyEngine(XcbHotKeyConnection, Executor&);
    explicit XcbHotKeyConnection(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// The engine over a connection opened ahead; the engine then owns it.
std::unique_ptr<HotKeyEngine> makeXcbHotKeyEngine(XcbHotKeyConnection connection, Executor& mainExecutor);

// Opens its own connection to $DISPLAY; kNoDisplay when there is none.
std::expected<std::unique_ptr<HotKeyEngine>, HotKeyRegistrationError> makeXcbHotKeyEngine(Executor& mainExecutor);

}  // namespace tavrin::platform
