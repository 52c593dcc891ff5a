#pragma once
// Pastes a snippet into the program that was in front before the palette
// opened: that program is brought to the front, the coordinator waits until
// a text field there has the keyboard (0.12 s, then up to five more checks
// 0.08 s apart), checks that the program really is in front, puts the text
// on the clipboard marked as concealed and transient, and posts the paste
// key stroke. It never types character by character and never restores the
// clipboard's earlier contents. The first failed step ends it with its
// sentence; the caller then copies the snippet itself.
//
// Every effect goes through a function given at construction, so the flow
// runs against stand-ins in tests. Main thread; the waits suspend the task
// without blocking the main thread.

#include "core/async/Clock.h"
#include "sources/commands/SnippetInsertionCoordinator.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavrin {

class FrontApplicationSnippetInsertion final : public SnippetInsertionCoordinator {
public:
    static constexpr std::chrono::milliseconds activationDelay{120};
    static constexpr std::chrono::milliseconds focusPollInterval{80};
    static constexpr int extraFocusChecks = 5;

    struct Effects {
        // The process to paste into; replaced by the panel controller.
        std::function<std::optional<std::int32_t>()> targetApplicationProvider;
        std::function<bool(std::int32_t)> isRunning;
        std::function<bool()> accessibilityStatus;
        std::function<bool(const std::string&)> pasteboardWriter;
        std::function<bool()> pasteEventPoster;
        std::function<bool(std::int32_t)> activateApplication;
        std::function<bool(std::int32_t)> focusedElementSupportsText;
        std::function<std::optional<std::int32_t>()> frontmostProcessIdentifier;
        std::int32_t currentProcessIdentifier = 0;
    };

    FrontApplicationSnippetInsertion(Clock& clock, Effects effects);

    void setTargetApplicationProvider(std::function<std::optional<std::int32_t>()> provider) {
        effects_.targetApplicationProvider = std::move(provider);
    }

    Task<std::optional<std::string>> insert(std::string text) override;

private:
    Clock& clock_;
    Effects effects_;
};

}  // namespace tavrin
