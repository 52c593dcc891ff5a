#pragma once
// The accessibility engine of Linux desktops: AT-SPI 2 on the
// accessibility bus. All AT-SPI calls run on one thread of our own (the
// library's connection is not shared between threads), each bounded by a
// time limit of 0.4 s, so a program that does not answer costs at most that
// per call and never holds up the main thread; a whole search (the menu
// bar, the keyboard focus) stops at its own time limit as well.
//
// A program's menu bar is found among the first levels below its
// application object (the element with the menu-bar role). Separators have
// no title. A menu item that opens a submenu is reported by some toolkits
// as the item plus a menu object of the same name; the two are read as one
// element. Pressing runs the item's "click" action (else "press",
// "activate", else its first action).
//
// Menus are read with the AT-SPI messages themselves, a level at a time:
// all children of a menu in one call, then every child's name, states and
// child count (and the role of an only child) in one batch of messages
// sent before any answer is awaited (the library itself asks one question
// per round trip, which made a 300-item menu cost about a second). When
// the walk opens the menu bar, the whole tree below it is read that way,
// every menu of a level at once, so the cost is a few round trips per
// level rather than per menu (bounded by `treeReadLimit` and by 4,000
// elements; past them, menus are read as the walk reaches them).
//
// Whether accessibility is on is read from the accessibility bus's status
// ("org.a11y.Status" IsEnabled) when the engine starts and again at most
// every 2 s, off the main thread; `isEnabled` answers from that reading.
//
// One engine at a time per process: the library's connection is the
// process's own, opened on first use and kept until the process ends.

#include "core/async/SerialExecutor.h"
#include "platform/workspace/AccessibleMenus.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace tavrin::platform {

class AtspiAccessibleMenus final : public AccessibleMenus {
public:
    static constexpr std::chrono::milliseconds callTimeLimit{400};
    static constexpr std::chrono::milliseconds treeReadLimit{1500};

    AtspiAccessibleMenus();
    ~AtspiAccessibleMenus() override;

    Executor& executor() override { return executor_; }
    bool isEnabled() const override;
    std::unique_ptr<MenuElement> menuBar(std::int32_t processIdentifier) override;
    bool focusedElementAcceptsText(std::int32_t processIdentifier) override;

    // Reads the status again on the engine's thread (the model calls
    // `isEnabled` often; this keeps it current without blocking).
    void refreshStatus();

private:
    SerialExecutor executor_{"tavrin-atspi"};
    std::atomic<bool> enabled_{false};
    std::atomic<std::int64_t> statusReadAt_{0};
    bool ensureInitialised();
};

}  // namespace tavrin::platform
