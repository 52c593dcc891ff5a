#pragma once
// The menus of other running programs through the desktop's accessibility
// interface. A program's menu bar is a tree of elements; each element may
// have a title, may say whether it is enabled, has children in the order the
// program lists them, and can be pressed.
//
// Every call may block on the program that owns the element, bounded by the
// implementation's time limit per call (an unresponsive program answers
// nothing rather than freezing the caller). All calls, including those on
// the elements handed out, must be made on `executor()`: the accessibility
// connection is not shared between threads.

#include "core/async/Executor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavrin::platform {

class MenuElement {
public:
    virtual ~MenuElement() = default;

    // The title; nothing when the element has none or the call failed.
    virtual std::optional<std::string> title() = 0;
    // Whether it can be chosen; nothing when the program does not say.
    virtual std::optional<bool> isEnabled() = 0;
    // The children in order; empty when there are none or the call failed.
    virtual std::vector<std::unique_ptr<MenuElement>> children() = 0;
    // Runs the element's action; true when the program performed it.
    virtual bool press() = 0;
};

class AccessibleMenus {
public:
    virtual ~AccessibleMenus() = default;

    // The thread every other call runs on.
    virtual Executor& executor() = 0;
    // Whether the accessibility interface is on (any thread; cheap).
    virtual bool isEnabled() const = 0;
    // The menu bar of the program with this process id; nothing when it
    // has none or cannot be reached.
    virtual std::unique_ptr<MenuElement> menuBar(std::int32_t processIdentifier) = 0;
    // Whether the element that has the keyboard in that program takes text
    // (a text field, text area, search field or editable combo box).
    virtual bool focusedElementAcceptsText(std::int32_t processIdentifier) = 0;
};

}  // namespace tavrin::platform
