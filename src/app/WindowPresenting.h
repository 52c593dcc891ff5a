#pragma once
// A window of the shell (settings, onboarding) as the delegate drives it.
// Main thread only.

namespace tavrin {

class WindowPresenting {
public:
    virtual ~WindowPresenting() = default;

    // Activates the application, centres the window and gives it the keyboard.
    virtual void present() = 0;
    virtual void close() = 0;
    // The palette hot key was pressed: true when this window took the press
    // (a step that asks for the key moves on) and the palette stays as it is.
    virtual bool takesPaletteHotKey() { return false; }
};

}  // namespace tavrin
