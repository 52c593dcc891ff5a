#pragma once
// Pastes a snippet into the application that was in front before the palette
// opened. Main thread.

#include "core/async/Task.h"

#include <optional>
#include <string>

namespace tavrin {

class SnippetInsertionCoordinator {
public:
    virtual ~SnippetInsertionCoordinator() = default;

    // None on success, else the sentence that explains the failure (the
    // snippet is then on the clipboard, or, for a clipboard failure, not).
    virtual Task<std::optional<std::string>> insert(std::string text) = 0;
};

}  // namespace tavrin
