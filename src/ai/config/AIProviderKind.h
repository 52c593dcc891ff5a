#pragma once
// The kinds of chat-completions services an AI profile can target.

namespace tavrin {

enum class AIProviderKind {
    openAI,
    qwen,
    deepSeek,
    custom,
    ollama,
};

}  // namespace tavrin
