#pragma once
// The kinds of chat-completions services an AI profile can target, stored
// and exchanged as their case names ("openAI", "qwen", "deepSeek",
// "custom", "ollama"; exact and case-sensitive). Only `ollama` works
// without an API key. Pure; any thread.

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

enum class AIProviderKind {
    openAI,
    qwen,
    deepSeek,
    custom,
    ollama,
};

inline constexpr std::array<AIProviderKind, 5> allAIProviderKinds{
    AIProviderKind::openAI, AIProviderKind::qwen, AIProviderKind::deepSeek, AIProviderKind::custom,
    AIProviderKind::ollama};

std::string_view toString(AIProviderKind provider);
std::optional<AIProviderKind> aiProviderKindFromString(std::string_view text);

// The name the views show: "OpenAI", "通义千问", "DeepSeek", "自定义兼容服务",
// "Ollama（本机）".
constexpr std::string_view aiProviderLabel(AIProviderKind provider) {
    switch (provider) {
    case AIProviderKind::openAI: return "OpenAI";
    case AIProviderKind::qwen: return "通义千问";
    case AIProviderKind::deepSeek: return "DeepSeek";
    case AIProviderKind::custom: return "自定义兼容服务";
    case AIProviderKind::ollama: return "Ollama（本机）";
    }
    return "";
}

// What picking the kind fills in: the complete chat-completions address and
// the model name (both empty for `custom`).
std::string_view defaultEndpoint(AIProviderKind provider);
std::string_view defaultModel(AIProviderKind provider);

constexpr bool requiresAPIKey(AIProviderKind provider) { return provider != AIProviderKind::ollama; }

}  // namespace tavrin
