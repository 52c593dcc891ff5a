#pragma once
// What the AI conversation view shows around the messages: the header that
// names the service and whether it is ready, the empty state (what happens
// to a question, and the one button that helps next), how each message sits
// (the user's at the trailing edge, answers at the leading edge, a system
// message centred; an empty answer as "connecting"), the failure row and
// the copy button of the last answer.
//
// Texts are Chinese keys; names of profiles and models are shown as stored.
// Pure; any thread.

#include "ai/chat/AIChatMessage.h"
#include "ai/config/AIProviderKind.h"
#include "panel/PanelText.h"
#include "panel/PanelViewState.h"

#include <string>

namespace tavrin {

struct AIConversationHeader {
    std::string symbol;  // "desktopcomputer" for a local service, else "network"
    std::string readiness;
    std::string readinessSymbol;
    TextTone readinessTone = TextTone::green;

    bool operator==(const AIConversationHeader&) const = default;
};

AIConversationHeader aiConversationHeader(const AITargetView& target);

struct AIConversationEmptyState {
    std::string headline;
    PanelText detail;
    // With a usable key: choose a text file to send; without: open the AI settings.
    bool offersFileChoice = false;

    bool operator==(const AIConversationEmptyState&) const = default;
};

AIConversationEmptyState aiConversationEmptyState(const AITargetView& target);

enum class BubbleAlignment { leading, trailing, centred };

struct AIMessageBubble {
    BubbleAlignment alignment = BubbleAlignment::centred;
    bool isUser = false;
    bool isConnecting = false;  // an answer that has no text yet
    std::string accessibleLabel;  // "你" or "AI"

    bool operator==(const AIMessageBubble&) const = default;
};

AIMessageBubble aiMessageBubble(const AIChatMessage& message);

// The last answer can be copied: the answer ended and the list ends with a
// non-empty answer.
bool offersAnswerCopy(const PanelViewState& state);

}  // namespace tavrin
