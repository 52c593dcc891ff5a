/*
 * Derives what the conversation view shows from the target, a message or the panel state, keeping
 * nothing between calls. The header and the empty state both branch on the same credential flag,
 * so they agree on whether the service is ready.
 */
#include "panel/AIConversationPresentation.h"

namespace tavrin {

AIConversationHeader aiConversationHeader(const AITargetView& target) {
    const bool local = target.provider == AIProviderKind::ollama;
    AIConversationHeader header;
    header.symbol = local ? "desktopcomputer" : "network";
    // A local service also needs this flag to count as ready; being local changes just the symbol
    // and the ready text.
    if (target.hasUsableCredential) {
        header.readiness = local ? "仅本机" : "密钥已就绪";
        header.readinessSymbol = "checkmark.shield.fill";
        header.readinessTone = TextTone::green;
    } else {
        header.readiness = "需要配置";
        header.readinessSymbol = "exclamationmark.triangle.fill";
        header.readinessTone = TextTone::orange;
    }
    return header;
}

AIConversationEmptyState aiConversationEmptyState(const AITargetView& target) {
    if (target.hasUsableCredential) {
        // The arguments fill the two placeholders in order: the profile name, then the provider
        // label, which is the one to be localised.
        return {"输入问题，按回车后发送",
                PanelText::fixed("当前目标：%@ · %@。对话只保留到关闭浮窗，不会自动加入文件、剪贴板或屏幕内容。",
                                 {target.profileName, std::string(aiProviderLabel(target.provider))},
                                 PanelText::Arguments::nameThenLocalized),
                true};
    }
    return {"先配置模型服务",
            PanelText::fixed("不同配置的 API Key 分开保存在系统密钥环。只有你主动提交的问题会发送给当前显示的服务。"), false};
}

AIMessageBubble aiMessageBubble(const AIChatMessage& message) {
    AIMessageBubble bubble;
    switch (message.role) {
    case AIMessageRole::user: bubble.alignment = BubbleAlignment::trailing; break;
    case AIMessageRole::assistant: bubble.alignment = BubbleAlignment::leading; break;
    case AIMessageRole::system: bubble.alignment = BubbleAlignment::centred; break;
    }
    bubble.isUser = message.role == AIMessageRole::user;
    // Tests the content alone, whatever the role.
    bubble.isConnecting = message.content.empty();
    bubble.accessibleLabel = bubble.isUser ? "你" : "AI";
    return bubble;
}

bool offersAnswerCopy(const PanelViewState& state) {
    // The emptiness test must precede back(), which is undefined on an empty list. An answer still
    // streaming offers no copy, even when it already has text.
    if (state.aiStreamPhase != AIStreamPhase::completed || state.aiMessages.empty()) return false;
    const AIChatMessage& last = state.aiMessages.back();
    return last.role == AIMessageRole::assistant && !last.content.empty();
}

}  // namespace tavrin
