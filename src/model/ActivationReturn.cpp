// Return in the query field, by mode; the AI question; and the two hand-offs
// Return may make instead of opening a row (AI understanding, intent V2).

#include "model/SearchAppModel.h"

#include "core/results/ResultIdPrefix.h"

#include "ai/config/AIConfigurationValidation.h"
#include "core/async/CurrentTask.h"
#include "core/async/Spawn.h"
#include "core/async/Timer.h"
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

void SearchAppModel::submitAIQuestion(std::optional<std::string> prompt) {
    const std::string text = model_detail::trimmed(prompt ? *prompt : state_.query.get());
    if (text.empty()) return;
    if (isAnswerArriving(state_.aiStreamState.get())) return;
    auto& store = *services_.aiConfigurationStore;
    const AIConfiguration configuration = store.configuration();
    if (auto valid = validate(configuration); !valid) {
        state_.aiStreamState.set(
            {AIStreamState::Failed{environment_.localization.localizedComposite(describe(valid.error()))}});
        return;
    }
    const Uuid profileID = store.activeProfileID();
    std::vector<AIChatMessage> conversation = state_.aiMessages.get();
    conversation.push_back({Uuid::random(), AIMessageRole::user, text});
    const Uuid answerID = Uuid::random();
    state_.aiMessages.mutate([&](std::vector<AIChatMessage>& messages) {
        messages.push_back(conversation.back());
        messages.push_back({answerID, AIMessageRole::assistant, ""});
    });
    setQuery("");
    state_.aiStreamState.set({AIStreamState::Connecting{}});
    state_.aiTask.set(spawn(environment_.mainExecutor, runAIConversation(shared_from_this(), profileID, configuration,
                                                                          std::move(conversation), answerID)));
}

void SearchAppModel::appendToAssistantMessage(const Uuid& messageID, std::string_view text) {
    if (text.empty()) return;
    const auto& messages = state_.aiMessages.get();
    const auto found = std::ranges::find(messages, messageID, &AIChatMessage::id);
    if (found == messages.end() || found->role != AIMessageRole::assistant) return;
    const auto index = static_cast<std::size_t>(found - messages.begin());
    state_.aiMessages.mutate([&](std::vector<AIChatMessage>& list) { list[index].content += text; });
}

// A failed answer: its empty bubble goes, the question stays, the state
// carries the text and a new question can be asked at once.
void SearchAppModel::failAIConversation(const Uuid& answerID, const std::string& chineseText) {
    const auto& messages = state_.aiMessages.get();
    const auto found = std::ranges::find(messages, answerID, &AIChatMessage::id);
    if (found != messages.end() && found->content.empty()) {
        const auto index = found - messages.begin();
        state_.aiMessages.mutate([&](std::vector<AIChatMessage>& list) { list.erase(list.begin() + index); });
    }
    state_.aiStreamState.set({AIStreamState::Failed{environment_.localization.localizedComposite(chineseText)}});
    state_.aiTask.set(TaskHandle());
}

// Holds the model while the answer arrives: the chat client and the key
// store it awaits belong to the model. Cancelling the task (stopping the
// answer, hiding the panel) ends the stream and so the hold.
//
// Pieces gather in a buffer that is flushed into the answer at most every
// 50 ms, or at once when it holds 256 bytes or more, so a fast stream
// redraws the conversation about twenty times a second while the first
// words still appear at once. A piece that waits in the buffer is flushed
// by a timer when no later piece comes to take it along (the service may
// pause for long), and what the buffer holds when the answer fails is kept
// with the answer. Each flush is one change of the messages.
Task<void> SearchAppModel::runAIConversation(std::shared_ptr<SearchAppModel> self, Uuid profileID,
                                             AIConfiguration configuration, std::vector<AIChatMessage> messages,
                                             Uuid answerID) {
    static constexpr auto flushInterval = std::chrono::milliseconds(50);
    static constexpr std::size_t flushBytes = 256;
    const CancellationToken token = co_await currentToken();
    auto& store = *self->services_.aiConfigurationStore;
    auto key = co_await store.loadAPIKeyForRequest();
    if (token.isCancelled()) co_return;
    if (!key) {
        self->failAIConversation(answerID, key.error().message.value_or(
                                               "AI 配置在读取密钥时发生了变化，本次问题没有发送。请重新提问。"));
        co_return;
    }
    if (store.activeProfileID() != profileID || store.configuration() != configuration) {
        self->failAIConversation(answerID, "AI 配置在读取密钥时发生了变化，本次问题没有发送。请重新提问。");
        co_return;
    }
    // What has arrived but is not yet in the answer; shared with the timer
    // that flushes it, which finds it gone once this task has ended.
    struct Gathered {
        std::string text;
        Clock::TimePoint lastFlush;
        Timer timer;
        std::function<void()> armTimer;  // flushes the text once the interval since the last flush is over
    };
    Clock& clock = self->environment_.clock;
    Executor& mainExecutor = self->environment_.mainExecutor;
    auto gathered = std::make_shared<Gathered>();
    gathered->lastFlush = clock.now();
    struct CancelTimer {
        Gathered& gathered;
        ~CancelTimer() { gathered.timer.cancel(); }
    } cancelTimer{*gathered};
    const auto flush = [answerID, &clock](SearchAppModel& model, Gathered& pending) {
        pending.timer.cancel();
        if (pending.text.empty()) return;
        model.appendToAssistantMessage(answerID, pending.text);
        pending.text.clear();
        pending.lastFlush = clock.now();
    };
    gathered->armTimer = [weakGathered = std::weak_ptr<Gathered>(gathered),
                          weakModel = std::weak_ptr<SearchAppModel>(self), token, &clock, &mainExecutor, flush] {
        const auto pending = weakGathered.lock();
        if (!pending || pending->timer.isPending()) return;
        pending->timer = clock.schedule(pending->lastFlush + flushInterval, [=, &clock, &mainExecutor] {
            mainExecutor.post([=, &clock] {
                const auto waiting = weakGathered.lock();
                const auto owner = weakModel.lock();
                if (!waiting || !owner || token.isCancelled()) return;
                if (clock.now() - waiting->lastFlush >= flushInterval) flush(*owner, *waiting);
                else if (!waiting->text.empty()) waiting->armTimer();  // flushed meanwhile: wait again
            });
        });
    };
    auto* model = self.get();
    auto onPiece = [&, model](const std::string& piece) {
        if (token.isCancelled()) return;
        if (std::holds_alternative<AIStreamState::Connecting>(model->state_.aiStreamState.get().value)) {
            model->state_.aiStreamState.set({AIStreamState::Streaming{}});
        }
        gathered->text += piece;
        if (clock.now() - gathered->lastFlush >= flushInterval || gathered->text.size() >= flushBytes) {
            flush(*model, *gathered);
        } else {
            gathered->armTimer();
        }
    };
    std::string apiKey = key->value_or("");
    AIChatClient::PieceHandler handler = onPiece;
    auto outcome = co_await self->services_.aiClient->streamChat(std::move(messages), std::move(configuration),
                                                                std::move(apiKey), std::move(handler));
    if (!outcome) {
        if (token.isCancelled()) co_return;
        flush(*self, *gathered);
        self->failAIConversation(answerID, describe(outcome.error()));
        co_return;
    }
    flush(*self, *gathered);
    if (token.isCancelled()) co_return;
    self->state_.aiStreamState.set({AIStreamState::Completed{}});
    self->environment_.announcer.announce(self->environment_.localization.localized("回答完成"));
    self->state_.aiTask.set(TaskHandle());
}

}  // namespace tavrin
