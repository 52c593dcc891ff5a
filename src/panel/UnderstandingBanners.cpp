/*
 * Turns a PanelViewState into two plain banner values and keeps no state of its own. The
 * interpretation banner depends on whether the state holds an interpretation and on how that text
 * begins. The other banner derives its status line, tone and trailing control from the same
 * cloudPhase through three separate switches, so a new phase has to be considered in each of them.
 */
#include "panel/UnderstandingBanners.h"

#include <string_view>

namespace tavrin {

namespace {

constexpr std::string_view understoodPrefix = "已理解：";

using Phase = CloudUnderstandingPhase;

PanelText cloudStatus(const PanelViewState& state, bool bookmark) {
    switch (state.cloudPhase) {
    case Phase::requesting:
        return PanelText::fixed(bookmark ? "正在等当前 AI 服务理解这条书签查找。本机结果先留着。"
                                         : "正在等当前 AI 服务理解这句话。本机结果先留着。");
    // These four phases take their wording from cloudText; the remaining ones use fixed sentences.
    case Phase::applied:
    case Phase::noLocalMatch:
    case Phase::notApplied:
    case Phase::failed: return PanelText::composite(state.cloudText);
    case Phase::idle:
        return PanelText::fixed(
            bookmark ? "“书签：”已明确限定本机书签。只有点击按钮或在没有候选时按回车，才会发送冒号后的文字；"
                       "不会发送书签标题、文件夹、网址、来源、候选或历史。"
                     : "已经打开「让 AI 帮我找」时，本机找不到才会把这句话发出去，而且要你按回车才发。"
                       "打字过程不发，也不会带上文件、路径、应用列表或历史。");
    case Phase::cancelled: return PanelText::fixed("已取消联网请求，原有本机结果未改变。");
    }
    // Reached only by a phase without a case above; the status is then a default-constructed text.
    return {};
}

TextTone cloudTone(Phase phase) {
    switch (phase) {
    case Phase::noLocalMatch:
    case Phase::notApplied: return TextTone::orange;
    case Phase::failed: return TextTone::red;
    default: return TextTone::secondary;
    }
}

CloudTrailingControl cloudTrailing(Phase phase) {
    switch (phase) {
    case Phase::requesting: return CloudTrailingControl::stop;
    case Phase::applied: return CloudTrailingControl::appliedLabel;
    case Phase::notApplied: return CloudTrailingControl::notAppliedLabel;
    // Idle, cancelled, failed and noLocalMatch all land here, so the user can ask again.
    default: return CloudTrailingControl::request;
    }
}

}  // namespace

InterpretationBanner interpretationBanner(const PanelViewState& state) {
    if (!state.localSearchInterpretation) return {};
    InterpretationBanner banner;
    const std::string& text = *state.localSearchInterpretation;
    if (text.starts_with(understoodPrefix)) {
        // The prefix is cut by its byte length, so "已理解：PDF" passes on just "PDF" as the argument.
        banner.sentence = PanelText::fixed("本机已理解：%@", {text.substr(understoodPrefix.size())},
                                           PanelText::Arguments::segments);
    } else {
        banner.sentence = PanelText::composite(text);
    }
    banner.offersOriginalSearch = state.canSearchOriginalLocalText;
    banner.offersAccessibilitySettings =
        state.isActionSearch() && !state.menuCommandsTrusted && state.canOpenAccessibilitySettings;
    return banner;
}

CloudUnderstandingBanner cloudUnderstandingBanner(const PanelViewState& state) {
    const bool bookmark = state.isBookmarkScopedQuery;
    CloudUnderstandingBanner banner;
    banner.title = PanelText::fixed(bookmark ? "AI 帮忙找 · 书签 · %@" : "AI 帮忙找 · %@", {state.aiTargetDisplayName});
    banner.trailing = cloudTrailing(state.cloudPhase);
    // Only idle counts as a first request: after a cancelled one, a bookmark query already reads
    // "重新查找书签".
    const bool first = state.cloudPhase == Phase::idle;
    banner.requestTitle = bookmark ? (first ? "在书签里让 AI 找" : "重新查找书签") : (first ? "让 AI 直接找" : "重新让 AI 找");
    banner.requestEnabled = state.canRequestCloudSemanticEnhancement;
    banner.status = cloudStatus(state, bookmark);
    banner.statusTone = cloudTone(state.cloudPhase);
    return banner;
}

}  // namespace tavrin
