#include "model/BookmarkLookupMessages.h"

#include "model/SearchAppModel.h"

#include "core/results/ResultIdPrefix.h"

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

struct Message {
    std::string operator()(CloudBookmarkIntentRequestFailure failure) const { return requestMessage(failure); }
    std::string operator()(CloudBookmarkLookupProtocolFailure failure) const { return protocolMessage(failure); }
    std::string operator()(const OtherBookmarkLookupFailure& failure) const { return failure.description; }
};

}  // namespace

std::string bookmarkLookupFailureMessage(const BookmarkLookupFailure& failure) {
    return std::visit(Message{}, failure);
}

// A protocol failure means the request or the answer broke the lookup's
// rules (not applied); anything else is a failure of the request.
void SearchAppModel::presentBookmarkLookupFailure(std::string target, const BookmarkLookupFailure& failure) {
    std::string message = environment_.localization.localizedComposite(bookmarkLookupFailureMessage(failure));
    if (std::holds_alternative<CloudBookmarkLookupProtocolFailure>(failure)) {
        state_.cloudSemanticEnhancementState.set(
            {CloudSemanticEnhancementState::NotApplied{std::move(target), std::move(message)}});
    } else {
        state_.cloudSemanticEnhancementState.set(
            {CloudSemanticEnhancementState::Failed{std::move(target), std::move(message)}});
    }
}

}  // namespace tavrin
