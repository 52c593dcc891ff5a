/*
 * Maps a provider kind to its stored name and to the endpoint and model filled in for it, and a
 * stored name back to its kind. The way back goes through toString, so both directions share one
 * table.
 */
#include "ai/config/AIProviderKind.h"

namespace tavrin {

std::string_view toString(AIProviderKind provider) {
    switch (provider) {
    case AIProviderKind::openAI: return "openAI";
    case AIProviderKind::qwen: return "qwen";
    case AIProviderKind::deepSeek: return "deepSeek";
    case AIProviderKind::custom: return "custom";
    case AIProviderKind::ollama: return "ollama";
    }
    // Reached only by a value outside the enumerators, which then reads as custom.
    return "custom";
}

std::optional<AIProviderKind> aiProviderKindFromString(std::string_view text) {
    // Text must equal a name exactly: "qwen" gives qwen, "Qwen" gives nullopt. A kind absent from
    // allAIProviderKinds could be written but not read back.
    for (AIProviderKind kind : allAIProviderKinds) {
        if (toString(kind) == text) return kind;
    }
    return std::nullopt;
}

std::string_view defaultEndpoint(AIProviderKind provider) {
    switch (provider) {
    case AIProviderKind::openAI: return "https://api.openai.com/v1/chat/completions";
    case AIProviderKind::qwen: return "https://dashscope.aliyuncs.com/compatible-mode/v1/chat/completions";
    case AIProviderKind::deepSeek: return "https://api.deepseek.com/chat/completions";
    case AIProviderKind::custom: return "";
    case AIProviderKind::ollama: return "http://127.0.0.1:11434/v1/chat/completions";
    }
    return "";
}

std::string_view defaultModel(AIProviderKind provider) {
    switch (provider) {
    case AIProviderKind::openAI: return "gpt-5";
    case AIProviderKind::qwen: return "qwen-plus";
    case AIProviderKind::deepSeek: return "deepseek-v4-flash";
    case AIProviderKind::custom: return "";
    case AIProviderKind::ollama: return "qwen3:4b";
    }
    return "";
}

}  // namespace tavrin
