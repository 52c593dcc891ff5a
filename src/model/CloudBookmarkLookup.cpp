// The natural-language bookmark lookup of a bookmark-scoped query
// ("书签：我之前存的 Rust 周报"): the model is asked only whether the words
// ask for one of the user's saved bookmarks and which words to look up; it
// sees the user's words and never a bookmark. The matching runs locally
// over the encrypted bookmark index (the lookup pipeline), and the
// candidates become rows that still have to be opened by the user.
//
// Nothing is sent while the index is missing or empty, when the key cannot
// be read, or when the text is empty, too long, unsafe or asks for a
// protected action. The lookup shares the understanding's task slot and
// state; every step after an await checks that the query, generation,
// profile, configuration and switch are still those of the request, and a
// stale lookup ends without writing anything.

#include "model/SearchAppModel.h"

#include "ai/cloud/BrowserBookmarkLookupPipeline.h"
#include "ai/cloud/CloudBookmarkLookupProtocol.h"
#include "ai/cloud/CloudSemanticClientError.h"
#include "ai/cloud/CloudSemanticRequest.h"
#include "ai/config/AIConfigurationValidation.h"
#include "core/async/CurrentTask.h"
#include "core/async/Spawn.h"
#include "model/TextPredicates_p.h"

#include <algorithm>

namespace tavrin {

namespace {

using State = CloudSemanticEnhancementState;

constexpr std::string_view indexUnavailableText = "尚未加载可用的本机书签索引；请先在“设置 → 网页”选择文件并确认导入。";

}  // namespace

std::optional<BrowserBookmarkSearchIndex> SearchAppModel::bookmarkSearchIndexSnapshot() const {
    return services_.browserBookmarkLibraryStore->searchIndex();
}

void SearchAppModel::requestCloudBookmarkLookup(std::string requestText) {
    auto& store = *services_.aiConfigurationStore;
    BookmarkLookupRequest request;
    request.lookupText = std::move(requestText);
    request.expectedQuery = model_detail::trimmed(state_.query.get());
    request.generation = state_.searchGeneration.get();
    request.profileID = store.activeProfileID();
    request.configuration = store.configuration();
    request.target = aiTargetDisplayName();

    if (auto valid = validate(request.configuration); !valid) {
        presentBookmarkLookupFailure(request.target, OtherBookmarkLookupFailure{describe(valid.error())});
        return;
    }
    if (auto source = CloudBookmarkLookupProtocol::validateSource(request.lookupText); !source) {
        presentBookmarkLookupFailure(request.target, source.error());
        return;
    }
    if (CloudBookmarkLookupProtocol::isProtectedRequest(request.lookupText)) {
        presentBookmarkLookupFailure(request.target, CloudBookmarkLookupProtocolFailure::protectedRequest);
        return;
    }

    const auto& onDevice = *services_.onDeviceSearchAssistantStore;
    if (onDevice.isEnabled()) request.modelFiles = onDevice.installedModelFiles();

    state_.cloudSemanticTask.get().cancel();
    state_.localCloudSemanticResults.set({});
    state_.cloudSemanticSourceText.set(request.expectedQuery);
    state_.cloudSemanticEnhancementState.set({State::Requesting{request.target}});
    state_.cloudSemanticTask.set(spawn(environment_.mainExecutor, runBookmarkLookup(weakSelf(), std::move(request))));
}

bool SearchAppModel::canApplyBookmarkLookupResult(const BookmarkLookupRequest& request,
                                                  const CancellationToken& token) const {
    const auto& store = *services_.aiConfigurationStore;
    return !token.isCancelled() && state_.mode.get() == SearchMode::local &&
           model_detail::trimmed(state_.query.get()) == request.expectedQuery &&
           state_.searchGeneration.get() == request.generation && store.activeProfileID() == request.profileID &&
           store.configuration() == request.configuration && store.isCloudSemanticEnabled();
}

void SearchAppModel::applyBookmarkLookupFailure(BrowserBookmarkLookupFailure failure, std::string target) {
    using F = BrowserBookmarkLookupFailure;
    const auto set = [&](auto state) { state_.cloudSemanticEnhancementState.set({std::move(state)}); };
    const auto text = [&](std::string_view chinese) { return localization().localized(chinese); };
    switch (failure) {
    case F::ambiguousTarget:
        set(State::NotApplied{target, text("书签目标或来源存在歧义，请补充标题、用途，或使用唯一的来源/文件夹名称。")});
        return;
    case F::unsupportedRequest:
        set(State::NotApplied{target, text("这不是受支持的已有书签查找，或包含读取正文、登录、交易、修改等受保护动作。")});
        return;
    case F::indexUnavailable: set(State::NoLocalMatch{target, text(indexUnavailableText)}); return;
    case F::noMatch:
        set(State::NoLocalMatch{target, text("已理解查找描述，但本机书签索引中没有匹配候选；不会改为上传书签或联网推荐网站。")});
        return;
    case F::onDeviceUnavailable:
        set(State::NotApplied{target, text("明确名称没有命中；当前测试版尚不提供模糊用途排序。请改用书签标题、域名或文件夹名称。书签候选没有上传。")});
        return;
    case F::indexFailure: set(State::Failed{target, text("本机书签索引暂时无法完成这次查找，请稍后重试。")}); return;
    case F::stale: set(State::Cancelled{}); return;
    case F::unsupportedQualifier:
        set(State::NotApplied{target, text("这段话包含当前索引无法可靠执行的价格、排除项或来源/文件夹限定；已保留原本机结果。")});
        return;
    case F::invalidReply:
    case F::invalidOnDeviceResult:
        set(State::NotApplied{target, text("模型结果未通过书签协议与本机候选校验；已保留原本机结果。")});
        return;
    }
}

Task<void> SearchAppModel::runBookmarkLookup(std::weak_ptr<SearchAppModel> weak, BookmarkLookupRequest request) {
    const CancellationToken token = co_await currentToken();
    auto self = weak.lock();
    if (!self) co_return;
    // Whether the lookup may still write. When it may not because only the
    // AI profile, its configuration or the understanding switch changed,
    // the query still stands: a state still "requesting" becomes
    // "cancelled" so that no request is left pending with nothing behind it.
    // A newer query or request already owns the state otherwise.
    const auto guard = [&] {
        if (self->canApplyBookmarkLookupResult(request, token)) return true;
        auto& model = *self;
        const bool sameQuery = !token.isCancelled() && model.state_.mode.get() == SearchMode::local &&
                               model.state_.searchGeneration.get() == request.generation &&
                               model_detail::trimmed(model.state_.query.get()) == request.expectedQuery;
        if (sameQuery && std::holds_alternative<State::Requesting>(model.state_.cloudSemanticEnhancementState.get().value)) {
            model.state_.cloudSemanticEnhancementState.set({State::Cancelled{}});
            model.state_.cloudSemanticTask.set(TaskHandle());
        }
        return false;
    };
    // Ends the lookup with one failure of the request or the protocol,
    // unless a newer query or request owns the state by now.
    const auto fail = [&](const BookmarkLookupFailure& failure) {
        if (!guard()) return;
        self->presentBookmarkLookupFailure(request.target, failure);
        self->state_.cloudSemanticTask.set(TaskHandle());
    };

    // Waits until the library is loaded and its index built.
    co_await self->services_.browserBookmarkLibraryStore->search(request.lookupText);
    if (token.isCancelled() || !guard()) co_return;
    const auto index = self->bookmarkSearchIndexSnapshot();
    if (!index || index->size() == 0) {
        self->state_.cloudSemanticEnhancementState.set(
            {State::NoLocalMatch{request.target, self->localization().localized(indexUnavailableText)}});
        self->state_.cloudSemanticTask.set(TaskHandle());
        co_return;
    }

    auto& store = *self->services_.aiConfigurationStore;
    auto key = co_await store.loadAPIKeyForRequest();
    if (token.isCancelled()) co_return;
    if (!key) {
        if (key.error().isCancellation()) co_return;
        fail(OtherBookmarkLookupFailure{*key.error().message});
        co_return;
    }
    if (!guard()) co_return;
    if (auto source = CloudBookmarkLookupProtocol::validateSource(request.lookupText); !source) {
        fail(source.error());
        co_return;
    }
    if (CloudBookmarkLookupProtocol::isProtectedRequest(request.lookupText)) {
        fail(CloudBookmarkLookupProtocolFailure::protectedRequest);
        co_return;
    }

    // Only the request text leaves the machine: no bookmark, no candidate.
    auto httpRequest = makeCloudSemanticRequest(request.configuration, key->value_or(""),
                                                CloudBookmarkLookupProtocol::systemPrompt(),
                                                CloudBookmarkLookupProtocol::responseSchema(), std::chrono::seconds(4),
                                                CloudSemanticSubmission{request.lookupText, {}, {}}, std::nullopt);
    if (!httpRequest) {
        const std::string description =
            std::visit([](const auto& error) { return describe(error); }, httpRequest.error());
        fail(OtherBookmarkLookupFailure{description});
        co_return;
    }
    CloudBookmarkLookupRequesting& client = *self->services_.bookmarkLookupClient;
    auto reply = co_await client.response(std::move(*httpRequest));
    if (token.isCancelled()) co_return;
    if (!reply) {
        if (const auto* failure = std::get_if<CloudBookmarkIntentRequestFailure>(&reply.error())) fail(*failure);
        co_return;
    }
    if (!guard()) co_return;

    std::function<std::optional<BrowserBookmarkSearchIndex>()> currentIndex = [weak]() {
        auto model = weak.lock();
        return model ? model->bookmarkSearchIndexSnapshot() : std::nullopt;
    };
    BrowserBookmarkLookupPipeline pipeline(std::move(currentIndex), *self->services_.onDeviceSearchAssistant,
                                           *self->services_.bookmarkLookupExecutor);
    auto outcome = co_await pipeline.lookup(std::move(reply->content), request.lookupText, true, request.modelFiles);
    if (!guard()) co_return;
    if (!outcome) {
        self->applyBookmarkLookupFailure(outcome.error(), request.target);
        self->state_.cloudSemanticTask.set(TaskHandle());
        co_return;
    }

    const std::size_t count = outcome->size();
    const std::string firstID = outcome->empty() ? std::string() : outcome->front().id;
    std::function<bool()> isCurrent = [weak, request, token] {
        auto model = weak.lock();
        return model && model->canApplyBookmarkLookupResult(request, token);
    };
    const bool published = co_await self->presentLocalResults(request.generation, std::move(*outcome), std::move(isCurrent));
    if (!published) {
        guard();
        co_return;
    }
    self->selectCloudSemanticRow([&](const SearchResultItem& row) { return row.id == firstID; });
    self->state_.cloudSemanticEnhancementState.set(
        {State::Applied{request.target,
                        self->localization().localizedComposite(
                            "已在本机加密书签索引中找到 " + std::to_string(count) +
                            " 个候选；书签标题、文件夹、网址和候选均未发送，仍需再次执行才会打开"),
                        static_cast<std::int64_t>(count)}});
    self->state_.cloudSemanticTask.set(TaskHandle());
}

}  // namespace tavrin
