/*
 * Builds the question sent for an action: a frame of instruction and source label, then the
 * content. The same frame function serves both the measuring and the building, so the budget
 * follows changes to the wording by itself.
 */
#include "ai/chat/AIContextAction.h"

#include "core/text/Graphemes.h"

#include <algorithm>

namespace tavrin {

namespace {

constexpr std::size_t messageCharacterLimit = 20000;

std::string frame(AIContextAction action, const AIContextSource& source) {
    std::string text(instruction(action));
    text += "\n\n来源：";
    text += source.label();
    text += "\n\n---\n";
    return text;
}

}  // namespace

std::string_view toString(AIContextAction action) {
    switch (action) {
    case AIContextAction::explain: return "explain";
    case AIContextAction::rewrite: return "rewrite";
    case AIContextAction::summarize: return "summarize";
    }
    return "explain";
}

// Compares with the toString names exactly, case included, so the two directions cannot drift
// apart. An unknown name gives nothing rather than a default.
std::optional<AIContextAction> aiContextActionFromString(std::string_view text) {
    for (AIContextAction action : allAIContextActions) {
        if (toString(action) == text) return action;
    }
    return std::nullopt;
}

std::string_view instruction(AIContextAction action) {
    switch (action) {
    case AIContextAction::explain: return "请用清晰的中文解释以下内容；不要补充内容中没有依据的事实。";
    case AIContextAction::rewrite: return "请在不改变原意的前提下，用自然、清晰的中文改写以下内容。";
    case AIContextAction::summarize: return "请用中文总结以下内容，先给结论，再列出关键点。";
    }
    return "";
}

// For selected text the longest frame is that of explain: 29 characters of instruction, 5 for the
// source heading, 10 of label and 6 for the separator make 50, which leaves 19950. A label long
// enough to fill the message leaves 0, and the early test keeps the unsigned subtraction from
// wrapping.
std::size_t maximumContentCharacters(const AIContextSource& source) {
    std::size_t longest = 0;
    for (AIContextAction action : allAIContextActions) longest = std::max(longest, graphemeCount(frame(action, source)));
    return longest >= messageCharacterLimit ? 0 : messageCharacterLimit - longest;
}

std::string prompt(AIContextAction action, const AIContextSource& source, std::string_view content) {
    std::string text = frame(action, source);
    // The extraction already fits; cutting here keeps a hand-made content
    // from making a question the client would refuse.
    const std::size_t budget = maximumContentCharacters(source);
    const auto clusters = graphemeClusters(content);
    if (clusters.size() > budget) {
        // The clusters are views into content, so the end of the last one kept, less the start of
        // content, is the byte length to keep. This cuts between characters and never inside one.
        content = budget == 0 ? std::string_view() : content.substr(0, static_cast<std::size_t>(clusters[budget - 1].data() + clusters[budget - 1].size() - content.data()));
    }
    text += content;
    return text;
}

}  // namespace tavrin
