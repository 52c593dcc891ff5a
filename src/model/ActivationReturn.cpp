// Return in the query field, by mode; the AI question; and the two hand-offs
// Return may make instead of opening a row (AI understanding, intent V2).

#include "model/SearchAppModel.h"

#include "core/results/ResultIdPrefix.h"

#include "ai/chat/AIConfigurationValidation.h"
#include "core/async/CurrentTask.h"
#include "core/async/Spawn.h"
#include "core/query/QueryCleanup.h"
#include "core/websearch/WebSearchEngine.h"
#include "model/TextPredicates_p.h"
#include "sources/files/DirectPathTarget.h"
#include "sources/web/WebsiteShortcut.h"

namespace tavrin {

namespace {

bool isAnswerArriving(const AIStreamState& state) {
    return std::holds_alternative<AIStreamState::Connecting>(state.value) ||
           std::holds_alternative<AIStreamState::Streaming>(state.value);
}

}  // namespace

void SearchAppModel::notify(std::string_view chineseText) {
    showNotice(environment_.localization.localizedComposite(chineseText));
}

void SearchAppModel::requestHide() {
    if (const auto& hide = state_.onRequestHide.get()) hide();
}

void SearchAppModel::submit() {
    switch (state_.mode.get()) {
    case SearchMode::ai: submitAIQuestion(); return;
    case SearchMode::content:
        if (trimmingTrailingPunctuation(state_.query.get()).cleaned.empty()) return;
        if (auto row = selectedResult()) activate(*row);
        return;
    case SearchMode::web: submitInWebMode(); return;
    case SearchMode::local: submitInLocalMode(); return;
    }
}

void SearchAppModel::submitInWebMode() {
    const std::string cleaned = model_detail::trimmed(state_.query.get());
    if (cleaned.empty()) return;
    const auto url = searchURLFromTemplate(state_.webEngine.get().urlTemplate, cleaned);
    if (!url) return;
    if (services_.openWebURL(*url)) {
        requestHide();
    } else {
        notify("无法用默认浏览器打开网页搜索，请检查浏览器设置后重试。");
    }
}

void SearchAppModel::submitInLocalMode() {
    const std::string& query = state_.query.get();
    if (model_detail::trimmed(query).starts_with('>')) {
        if (auto row = selectedResult()) activate(*row);
        return;
    }
    if (DirectPathTarget::looksLikePath(query)) {
        if (auto target = DirectPathTarget::resolve(query, services_.activation.homeDirectory)) {
            activate(target->searchResult());
        } else {
            notify("找不到这个路径，请检查后重试");
        }
        return;
    }
    if (state_.restoredCalculationAwaitingSubmission.get()) {
        state_.restoredCalculationAwaitingSubmission.set(false);
        scheduleSearch(true);
        return;
    }
    if (state_.calculation.get()) {
        copyCalculationResult();
        return;
    }
    if (state_.calculationError.get()) return;
    if (trimmingTrailingPunctuation(query).cleaned.empty()) return;
    if ((shouldPreferCloudSemanticOnSubmit() && canRequestCloudSemanticEnhancement()) ||
        shouldRequestCloudSemanticEnhancementOnSubmit()) {
        requestCloudSemanticEnhancement();
        return;
    }
    if (auto row = selectedResult()) {
        activate(*row);
        return;
    }
    if (services_.aiConfigurationStore->isIntentV2Enabled()) {
        startIntentV2Resolution();
        return;
    }
    if (canRequestCloudSemanticEnhancement()) requestCloudSemanticEnhancement();
}

bool SearchAppModel::shouldPreferCloudSemanticOnSubmit() const {
    if (state_.mode.get() != SearchMode::local) return false;
    if (auto row = selectedResult()) {
        if (row->kind == SearchResultKind::browserBookmark || row->id.starts_with(ResultIdPrefix::browserBookmark)) {
            return false;
        }
        const bool isStrongLocalHit = row->confidence == SearchMatchConfidence::direct && row->score >= 1000;
        if (isStrongLocalHit) return false;
    }
    if (!services_.aiConfigurationStore->isCloudSemanticEnabled()) return false;
    std::vector<WebsiteShortcut> shortcuts = WebsiteShortcut::builtIns();
    const auto& custom = services_.websiteShortcutStore->customShortcuts();
    shortcuts.insert(shortcuts.end(), custom.begin(), custom.end());
    const std::string& query = state_.query.get();
    if (WebsiteShortcut::matchingShortcut(query, shortcuts)) return false;
    return WebsiteShortcut::queryMentionsShortcut(query, shortcuts);
}

void SearchAppModel::requestCloudSemanticEnhancement() {
    if (!canRequestCloudSemanticEnhancement()) return;
    state_.cloudSemanticTask.get().cancel();
    state_.cloudSemanticEnhancementState.set(
        {CloudSemanticEnhancementState::Requesting{model_detail::trimmed(state_.query.get())}});
}

void SearchAppModel::startIntentV2Resolution() {
    state_.intentV2Task.get().cancel();
    state_.intentV2ResolutionState.set({IntentV2ResolutionState::Requesting{model_detail::trimmed(state_.query.get())}});
}

void SearchAppModel::submitAIQuestion(std::optional<std::string> prompt) {
    const std::string text = model_detail::trimmed(prompt ? *prompt : state_.query.get());
    if (text.empty()) return;
    if (isAnswerArriving(state_.aiStreamState.get())) return;
    auto& store = *services_.aiConfigurationStore;
    const AIConfiguration configuration = store.configuration();
    if (auto valid = validate(configuration); !valid) {
        state_.aiStreamState.set({AIStreamState::Failed{environment_.localization.localizedComposite(valid.error())}});
        return;
    }
    const Uuid profileID = store.activeProfileID();
    std::vector<AIChatMessage> conversation = state_.aiMessages.get();
    conversation.push_back({Uuid::random(), AIChatRole::user, text});
    state_.aiMessages.mutate([&](std::vector<AIChatMessage>& messages) {
        messages.push_back(conversation.back());
        messages.push_back({Uuid::random(), AIChatRole::assistant, ""});
    });
    setQuery("");
    state_.aiStreamState.set({AIStreamState::Connecting{}});
    state_.aiTask.set(spawn(environment_.mainExecutor, runAIConversation(shared_from_this(), profileID, configuration,
                                                                          std::move(conversation))));
}

// Holds the model while the answer arrives: the chat client and the key
// store it awaits belong to the model. Cancelling the task (stopping the
// answer, hiding the panel) ends the stream and so the hold.
Task<void> SearchAppModel::runAIConversation(std::shared_ptr<SearchAppModel> self, Uuid profileID,
                                             AIConfiguration configuration, std::vector<AIChatMessage> messages) {
    const auto apiKey = co_await self->services_.aiConfigurationStore->readAPIKey(profileID);
    auto appendText = [weak = std::weak_ptr<SearchAppModel>(self)](const std::string& piece) {
        auto model = weak.lock();
        if (!model) return;
        auto& state = model->state_;
        if (state.aiMessages.get().empty() || state.aiMessages.get().back().role != AIChatRole::assistant) return;
        state.aiMessages.mutate([&](std::vector<AIChatMessage>& list) { list.back().content += piece; });
        state.aiStreamState.set({AIStreamState::Streaming{}});
    };
    auto outcome = co_await self->services_.aiClient->streamChat(std::move(configuration), apiKey.value_or(""),
                                                                std::move(messages), appendText);
    if ((co_await currentToken()).isCancelled()) co_return;
    if (outcome) {
        self->state_.aiStreamState.set({AIStreamState::Completed{}});
    } else {
        self->state_.aiStreamState.set(
            {AIStreamState::Failed{self->environment_.localization.localizedComposite(outcome.error())}});
    }
}

}  // namespace tavrin
