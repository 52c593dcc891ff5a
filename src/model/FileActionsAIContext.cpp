// Text or a file waiting to be sent to the AI conversation, and the check
// that it goes to the target the user confirmed; the banner focus rule.
//
// A confirmation holds only for the exact target it was shown with: the
// profile, its name, the provider, the model and the endpoint. Any change
// replaces the pending context and asks again, so text never goes to a host
// the user did not see.

#include "model/FileActionsAIContext.h"

#include "core/async/Hop.h"
#include "core/async/Spawn.h"
#include "model/SearchAppModel.h"

#include "core/results/ResultIdPrefix.h"
#include "model/TextPredicates_p.h"

#include <filesystem>

namespace tavrin {

namespace {

// Connecting counts too: no text has come yet, but a question is already under way.
bool isAnswerArriving(const AIStreamState& state) {
    return std::holds_alternative<AIStreamState::Connecting>(state.value) ||
           std::holds_alternative<AIStreamState::Streaming>(state.value);
}

// Compares the values stored when the context was made with the store as it is now. Renaming the
// profile is enough to make them differ, even with the same endpoint and model.
bool isSameTarget(const PendingAIContext& context, const AIConfigurationReading& store) {
    const AIConfiguration configuration = store.configuration();
    return context.targetProfileID == store.activeProfileID() && context.targetProfileName == store.profileName() &&
           context.targetProvider == configuration.provider && context.targetModel == configuration.model &&
           context.targetEndpoint == configuration.endpoint;
}

// Copies the target out of the store at this moment, which is what isSameTarget later compares
// against. A field added to the target must be added in both places, or a change to it would go
// unnoticed. Each call makes a new id, also when the same text is wrapped again.
PendingAIContext makeContext(const AIContextExtraction& extraction, const AIConfigurationReading& store,
                             std::string notice) {
    const AIConfiguration configuration = store.configuration();
    return PendingAIContext{.id = Uuid::random(), .source = extraction.source, .text = extraction.content,
                            .originalCharacterCount = extraction.originalCharacterCount,
                            .wasTruncated = extraction.isTruncated, .targetProfileID = store.activeProfileID(),
                            .targetProfileName = store.profileName(), .targetProvider = configuration.provider,
                            .targetModel = configuration.model, .targetEndpoint = configuration.endpoint,
                            .confirmationNotice = std::move(notice)};
}

}  // namespace

bool isAIContextEligibleFile(const SearchResultItem& row) {
    if (row.kind != SearchResultKind::file || !row.url || !row.url->isFileURL()) return false;
    const std::string extension = std::filesystem::path(row.url->path()).extension().string();
    // The extension comes with its dot, so ".txt" is looked up as "txt". A name ending in a dot
    // yields just "." and one without an extension yields nothing; both fail the size check.
    return extension.size() > 1 && AIContextExtraction::isSupportedExtension(extension.substr(1));
}

// An unsuitable row gets a notice and leaves the action list open. Nothing is sent from here: the
// file is read into a pending context that still needs confirming.
void SearchAppModel::prepareAIContext(const SearchResultItem& row) {
    if (!row.url || !isAIContextEligibleFile(row)) {
        notify(describe(AIContextTransferError{AIContextTransferError::UnsupportedFileType{}}));
        return;
    }
    state_.isShowingActions.set(false);
    startAIContextFileTask(*row.url);
}

void SearchAppModel::chooseAIContextFile() {
    auto& localization = environment_.localization;
    platform::FileChooserRequest request{
        .buttonTitle = localization.localized("预览发送范围"),
        .message = localization.localized("选择单个不超过 1 MB 的纯文本文件；确认前不会发送给模型服务。"),
        .allowedExtensions = {AIContextExtraction::supportedExtensions.begin(),
                              AIContextExtraction::supportedExtensions.end()},
    };
    services_.activation.fileChooser->chooseFile(request, [weak = weakSelf()](auto chosen) {
        auto self = weak.lock();
        // Cancelling, or a model that is gone, ends without a notice.
        if (!self || !chosen || !chosen->is_absolute()) return;
        self->startAIContextFileTask(Url::fromFilePath(chosen->string()));
    });
}

// Reads the file on the reader executor and returns to the main one before touching the model. The
// executor pointers are taken up front, so the task needs nothing from the model while it reads;
// both executors must outlive the task.
void SearchAppModel::startAIContextFileTask(Url fileURL) {
    Executor* reader = services_.activation.fileReadExecutor;
    Executor* main = &environment_.mainExecutor;
    spawn(*main, [weak = weakSelf(), reader, main, fileURL = std::move(fileURL)]() -> Task<> {
        co_await hop(*reader);
        auto extraction = AIContextExtraction::fromFile(fileURL);
        co_await hop(*main);
        // Locked only after the hop back, so the read does not keep the model alive and this
        // reference is taken and released on the main executor.
        auto self = weak.lock();
        if (!self) co_return;
        if (extraction) {
            self->setPendingAIContext(std::move(*extraction));
        } else {
            self->notify(describe(extraction.error()));
        }
    });
}

// Replaces whatever was pending. If two files are being read at once, the one that finishes last
// is the one shown.
void SearchAppModel::setPendingAIContext(AIContextExtraction extraction) {
    state_.pendingAIContext.set(makeContext(extraction, *services_.aiConfigurationStore, {}));
}

// Checks the target first, then whether an answer is still arriving, and only then sends. Both
// early exits leave a context pending with a notice, so the user can confirm again.
void SearchAppModel::confirmPendingAIContext(AIContextAction action) {
    const auto pending = state_.pendingAIContext.get();
    if (!pending) return;
    const auto& store = *services_.aiConfigurationStore;
    AIContextExtraction extraction{pending->source, pending->text, pending->originalCharacterCount,
                                   pending->wasTruncated};
    if (!isSameTarget(*pending, store)) {
        // The same text is bound to the current target. If the model went from A to B, this
        // confirmation only shows B, and the next one sends if B is still set.
        state_.pendingAIContext.set(makeContext(extraction, store, "目标服务已变化。请核对新的目标后再次确认。"));
        return;
    }
    // One answer at a time: the context waits instead of being dropped.
    if (isAnswerArriving(state_.aiStreamState.get())) {
        // The copy keeps its id and target, so the next confirmation is checked against the same
        // target again.
        PendingAIContext waiting = *pending;
        waiting.confirmationNotice = "上一个回答还在生成。请等它结束或先停止，再确认发送。";
        state_.pendingAIContext.set(std::move(waiting));
        return;
    }
    // Cleared before sending, so a second confirmation finds nothing pending and cannot send the
    // text twice. The extraction made above still holds the text for the prompt.
    state_.pendingAIContext.set(std::nullopt);
    if (state_.mode.get() != SearchMode::ai) switchMode(SearchMode::ai);
    submitAIQuestion(prompt(action, extraction.source, extraction.content));
}

// Tells whether a banner can take the focus, testing the states that rule it out first. The caller
// passes the details it is showing; while they differ from the model's, or the action list is
// open, the answer is no.
bool SearchAppModel::hasFocusableBanner(const std::optional<FileDetails>& shownDetails) const {
    if (state_.mode.get() == SearchMode::ai) return false;
    if (state_.fileDetails.get() != shownDetails || state_.isShowingActions.get()) return false;
    // Bookmark feedback counts only while its text is still the current local search feedback;
    // once another message has replaced it, the check moves on.
    if (const auto& bookmarks = state_.bookmarkReadFeedback.get();
        bookmarks && bookmarks->text == state_.localSearchFeedback.get()) {
        return true;
    }
    const auto& idle = state_.intentV2ResolutionState.get();
    const bool intentIdle = std::holds_alternative<IntentV2ResolutionState::Idle>(idle.value);
    // An interpretation alone is not enough. It counts when the original text can be searched,
    // when an action search lacks accessibility access, or when intent resolution is enabled, idle
    // and has a query; a query of only spaces trims to empty and does not count.
    if (state_.localSearchInterpretation.get()) {
        if (state_.canSearchOriginalLocalText.get()) return true;
        if (isActionSearch() && !services_.menuCommandProvider->accessibilityStatus()) return true;
        if (services_.aiConfigurationStore->isIntentV2Enabled() && intentIdle &&
            !model_detail::trimmed(state_.query.get()).empty()) {
            return true;
        }
    }
    // Any state other than idle counts, even without an interpretation.
    if (!intentIdle) return true;
    return isCloudSemanticEnhancementEligible();
}

}  // namespace tavrin
