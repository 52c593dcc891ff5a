#pragma once
// A small modal dialog that asks for one line of text: a title, an
// explanation, a pre-filled single-line field with a placeholder, and two
// buttons (confirm first, the default; then cancel). The answer arrives
// once, on the main thread: the field's text when the user confirmed,
// nothing when the dialog was cancelled or dismissed. Main thread only.

#include <functional>
#include <optional>
#include <string>

namespace tavrin::platform {

struct TextPromptRequest {
    // Every text is already localised.
    std::string title;
    std::string message;
    std::string text;
    std::string placeholder;
    std::string confirmTitle;
    std::string cancelTitle;

    bool operator==(const TextPromptRequest&) const = default;
};

class TextPrompt {
public:
    using Completion = std::function<void(std::optional<std::string> text)>;

    virtual ~TextPrompt() = default;

    virtual void prompt(const TextPromptRequest& request, Completion completion) = 0;
};

}  // namespace tavrin::platform
