#pragma once
// The kinds of chat-completions services an AI profile can target.

#include <string_view>

namespace tavrin {

enum class AIProviderKind {
    openAI,
    qwen,
    deepSeek,
    custom,
    ollama,
};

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

}  // namespace tavrin
