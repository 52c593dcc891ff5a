#include "ai/chat/AIContextAction.h"

namespace tavrin {

namespace {

std::string_view instruction(AIContextAction action) {
    switch (action) {
        case AIContextAction::explain: return "请解释下面的内容，说明它的要点和含义。";
        case AIContextAction::rewrite: return "请改写下面的内容，使它更清楚、更通顺，保持原意。";
        case AIContextAction::summarize: return "请总结下面的内容，列出最重要的几点。";
    }
    return "";
}

}  // namespace

std::string prompt(AIContextAction action, std::string_view source, std::string_view content) {
    std::string text(instruction(action));
    text += "\n来源：";
    text += source;
    text += "\n---\n";
    text += content;
    return text;
}

}  // namespace tavrin
