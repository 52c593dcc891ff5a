#pragma once
// What the user asks the AI to do with a confirmed context, and the chat
// message that asks it: the instruction, a line naming the source, a
// separator line and the content. Pure; any thread.

#include <string>
#include <string_view>

namespace tavrin {

enum class AIContextAction {
    explain,
    rewrite,
    summarize,
};

std::string prompt(AIContextAction action, std::string_view source, std::string_view content);

}  // namespace tavrin
