#pragma once
// What the shell asks of the palette window: the only ways in and out of the
// palette. Main thread only.

#include "core/results/SearchMode.h"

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
    // a fade (a scrolling capture is about to start).
    virtual void orderOutForCapture() = 0;
};

}  // namespace tavrin
