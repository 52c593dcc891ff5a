#pragma once
// What the shell asks of the palette window: the only ways in and out of the
// palette. Main thread only.

#include "core/results/SearchMode.h"

#include <functional>

namespace tavrin {

class PanelControlling {
public:
    virtual ~PanelControlling() = default;

    virtual void show(SearchMode mode) = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // Raises a visible palette and gives it the keyboard.
    virtual void bringToFront() = 0;
    // Closes the preview and takes the palette off the screen at once, without
    // a fade (a screenshot is about to start), and calls `gone` once the
    // desktop shows none of it, at once when it is not shown: the screenshot
    // begins with a still of the screen.
    virtual void orderOutForCapture(std::function<void()> gone) = 0;
};

}  // namespace tavrin
