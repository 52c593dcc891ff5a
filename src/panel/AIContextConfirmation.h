#pragma once
// What the confirmation of AI context shows before anything is sent: where
// the content comes from, how much of it goes, to which profile, service and
// model (as recorded when the content was prepared), the notice of a changed
// target, where the data goes (this computer for a local service, else out
// of it), and which buttons are offered: the three quick actions when the
// current configuration has a usable key, else "先配置模型服务".
//
// Texts are Chinese keys; file names, profile and model names are shown as
// stored. Pure; any thread.

#include "ai/chat/PendingAIContext.h"
#include "panel/PanelText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// The source the Services entry gives to text selected in another application.

struct AIQuickAction {
    std::string title;
    std::string symbol;

    bool operator==(const AIQuickAction&) const = default;
};

struct AIContextConfirmation {
    PanelText source;
    PanelText sendScope;
    std::string targetProfileName;
    std::string targetProviderLabel;  // a text to localise
    std::string targetModel;
    std::optional<std::string> notice;  // composed by the model
    std::string destination;
    std::string destinationSymbol;
    TextTone destinationTone = TextTone::orange;
    std::vector<AIQuickAction> quickActions;  // explain, rewrite, summarize; empty without a usable key

    bool operator==(const AIContextConfirmation&) const = default;
};

AIContextConfirmation aiContextConfirmation(const PendingAIContext& pending, bool hasUsableCredential);

}  // namespace tavrin
