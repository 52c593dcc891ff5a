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
};

}  // namespace tavrin
