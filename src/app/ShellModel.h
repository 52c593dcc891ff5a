#pragma once
// What the shell needs of the search model, and the callbacks through which
// the model asks the shell for windows and screenshots. The composition root
// adapts the real model to it; tests use a fake. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

class ShellModel {
public:
    struct Callbacks {
        std::function<void()> onRequestSettings;
        std::function<void()> onRequestOnboarding;
        std::function<void()> onRequestScreenshot;
        std::function<void()> onRequestScrollingScreenshot;
    };

    virtual ~ShellModel() = default;

    virtual void setCallbacks(Callbacks callbacks) = 0;
    // Shows a short notice in the palette (4 s).
    virtual void showNotice(std::string_view text) = 0;
    // The palette's query field holds text: the rows below it are what the
    // user is reading.
    virtual bool hasTypedQuery() const = 0;
    virtual void start() = 0;
    virtual void handlePanelDismissal() = 0;
    // Offers selected text to the AI conversation, to be confirmed by the
    // user before anything is sent. Answers the description of a text the
    // AI context refuses (for a notice), or nothing when it was accepted.
    virtual std::optional<std::string> offerSelectedText(std::string_view text) = 0;
};

}  // namespace tavrin
