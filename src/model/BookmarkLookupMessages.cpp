/*
 * Turns failed bookmark lookups and bookmark reading problems into text and model state. A lookup
 * failure is a variant whose alternative decides both the sentence and whether the enhancement
 * state becomes NotApplied or Failed. A reading problem is asked of the library through an
 * optional interface and stored twice, as typed bookmark feedback and as plain local search
 * feedback. Retrying compares the two to tell whether the message still stands, then either hides
 * the panel or reads again at once.
 */
#include "model/BookmarkLookupMessages.h"

#include "model/SearchAppModel.h"

#include "core/async/Spawn.h"
#include "core/i18n/AppLocalization.h"
#include "core/results/ResultIdPrefix.h"
#include "sources/bookmarks/BrowserBookmarkLibrarySearching.h"
#include "sources/bookmarks/BrowserBookmarkReadStatus.h"

namespace tavrin {

namespace {

std::string requestMessage(CloudBookmarkIntentRequestFailure failure) {
    using F = CloudBookmarkIntentRequestFailure;
    switch (failure) {
    case F::invalidRequest: return "书签意图请求配置无效；请重新检查当前模型服务。";
    case F::transport:
    case F::http: return "书签意图请求失败；请检查当前模型服务和网络后重试。";
    case F::timedOut: return "书签意图请求超时；原本机结果未改变。";
    case F::redirect: return "模型服务返回了重定向，已拒绝继续发送书签意图请求。";
    // A failure without its own case is told as an answer outside the protocol's bounds, so a new
    // enumerator lands here silently.
    default: return "模型服务返回的数据未通过书签协议边界；原本机结果未改变。";
    }
}

std::string protocolMessage(CloudBookmarkLookupProtocolFailure failure) {
    using F = CloudBookmarkLookupProtocolFailure;
    switch (failure) {
    case F::invalidSource: return "书签描述为空、过长或包含无效控制字符，未发送给模型服务。";
    case F::protectedRequest: return "这段文字涉及受保护动作，未发送给模型服务；原本机结果未改变。";
    default: return "模型结果未通过书签协议与原文校验；原本机结果未改变。";
    }
}

// Why bookmarks may be missing, and what helps.
constexpr std::string_view awaitingKeyringFeedback =
    "书签还没有读取：读取要用系统密钥环，可能需要先解锁。为免打断输入，关闭面板后再读取；也可以在设置的“网页”页读取。";
constexpr std::string_view keyUnavailableFeedback =
    "书签无法读取：没有取到书签的密钥（密钥环已锁定、解锁提示被关闭或没有密钥环）。关闭面板后会再试一次，也可以在设置的“网页”页重试。";
constexpr std::string_view damagedFeedback =
    "书签无法读取：本机保存的书签索引无法读取或解密。请在设置的“网页”页重试，或撤销该来源后重新导入。";

// One overload per alternative of the failure variant; an alternative that none of them accepts
// stops the visit from compiling.
struct Message {
    std::string operator()(CloudBookmarkIntentRequestFailure failure) const { return requestMessage(failure); }
    std::string operator()(CloudBookmarkLookupProtocolFailure failure) const { return protocolMessage(failure); }
    std::string operator()(const OtherBookmarkLookupFailure& failure) const { return failure.description; }
};

}  // namespace

std::string bookmarkLookupFailureMessage(const BookmarkLookupFailure& failure) {
    return std::visit(Message{}, failure);
}

std::optional<SearchModelState::BookmarkReadFeedback> bookmarkReadFeedback(
    const BrowserBookmarkLibrarySearching& library, const AppLocalization& localization) {
    // A library that does not implement the status interface counts as having no problem.
    const auto* status = dynamic_cast<const BrowserBookmarkReadStatus*>(&library);
    const std::optional<BrowserBookmarkReadProblem> problem = status ? status->readProblem() : std::nullopt;
    if (!problem) return std::nullopt;
    using Kind = BrowserBookmarkReadProblem::Kind;
    const std::string_view text = problem->kind == Kind::awaitingKeyring  ? awaitingKeyringFeedback
                                  : problem->kind == Kind::keyUnavailable ? keyUnavailableFeedback
                                                                          : damagedFeedback;
    // The kind travels with the text because a retry chooses its way by kind, not by wording.
    return SearchModelState::BookmarkReadFeedback{problem->kind, localization.localized(text)};
}

void allowBookmarkKeyringPrompts(BrowserBookmarkLibrarySearching& library, bool allowed) {
    // Does nothing for a library without the status interface.
    if (auto* status = dynamic_cast<BrowserBookmarkReadStatus*>(&library)) status->setKeyringPromptsAllowed(allowed);
}

bool SearchAppModel::presentBookmarkReadFeedback() {
    auto feedback = bookmarkReadFeedback(*services_.browserBookmarkLibraryStore, localization());
    // Both feedback states stay as they were when there is no problem to show.
    if (!feedback) return false;
    // Copied before the move below empties the feedback, so both states hold the same text.
    std::string text = feedback->text;
    state_.bookmarkReadFeedback.set(std::move(feedback));
    state_.localSearchFeedback.set(std::move(text));
    return true;
}

void SearchAppModel::retryBookmarkReading() {
    const auto& shown = state_.bookmarkReadFeedback.get();
    auto* status = dynamic_cast<BrowserBookmarkReadStatus*>(services_.browserBookmarkLibraryStore.get());
    // Equal texts mean the bookmark message is still the one on show; once other feedback has
    // replaced or cleared it, a retry does nothing.
    if (!shown || shown->text != state_.localSearchFeedback.get() || !status) return;
    if (shown->problem != BrowserBookmarkReadProblem::Kind::damaged) {
        // The key needs the keyring's unlock prompt, which takes the
        // keyboard: the palette goes first, the bookmarks are read as it
        // goes (see handlePanelDismissal), and the kept query is searched
        // again when it comes back.
        state_.searchesAgainAfterBookmarkRead.set(true);
        // Runs the hide callback directly, so the flag has to be set before this call for the
        // callback to find it.
        requestHide();
        return;
    }
    // Read at once, without a prompt while the palette has the keyboard;
    // the query is searched again unless another took its place meanwhile.
    state_.localSearchFeedback.set(std::nullopt);
    spawn(environment_.mainExecutor, [weak = weakSelf(), status, generation = state_.searchGeneration.get()]() -> Task<> {
        co_await status->readAgain();
        auto self = weak.lock();
        // The model is held weakly and may be gone after the read; a new search generation or a
        // mode other than local also drops the repeat search.
        if (!self || self->state_.searchGeneration.get() != generation || self->state_.mode.get() != SearchMode::local) {
            co_return;
        }
        self->scheduleSearch(true);
    });
}

// A protocol failure means the request or the answer broke the lookup's
// rules (not applied); anything else is a failure of the request.
void SearchAppModel::presentBookmarkLookupFailure(std::string target, const BookmarkLookupFailure& failure) {
    std::string message = environment_.localization.localizedComposite(bookmarkLookupFailureMessage(failure));
    // For example, protectedRequest ends as NotApplied, while timedOut ends as Failed.
    if (std::holds_alternative<CloudBookmarkLookupProtocolFailure>(failure)) {
        state_.cloudSemanticEnhancementState.set(
            {CloudSemanticEnhancementState::NotApplied{std::move(target), std::move(message)}});
    } else {
        state_.cloudSemanticEnhancementState.set(
            {CloudSemanticEnhancementState::Failed{std::move(target), std::move(message)}});
    }
}

}  // namespace tavrin
