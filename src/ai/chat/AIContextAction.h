#pragma once
// What the user asks the AI to do with a confirmed context, and the question
// that asks it: the instruction, two line feeds, "来源：" and the source's
// label, two line feeds, "---", a line feed and the content.
//
// The whole question must fit one chat message (20000 characters), so the
// content is cut to what the framing leaves (`maximumContentCharacters`,
// the same for every action of a source: the longest instruction counts).
// Pure; any thread.

#include "ai/chat/AIContextSource.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

enum class AIContextAction {
    explain,
    rewrite,
    summarize,
};

inline constexpr std::array<AIContextAction, 3> allAIContextActions{AIContextAction::explain, AIContextAction::rewrite,
                                                                    AIContextAction::summarize};

std::string_view toString(AIContextAction action);
std::optional<AIContextAction> aiContextActionFromString(std::string_view text);
std::string_view instruction(AIContextAction action);

// Characters of content that fit one message after the framing of `source`.
std::size_t maximumContentCharacters(const AIContextSource& source);

std::string prompt(AIContextAction action, const AIContextSource& source, std::string_view content);

}  // namespace tavrin
