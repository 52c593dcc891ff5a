#include "panel/FooterContent.h"

namespace tavrin {

FooterContent footerContent(const PanelViewState& state) {
    FooterContent footer;
    const bool answering =
        state.aiStreamPhase == AIStreamPhase::connecting || state.aiStreamPhase == AIStreamPhase::streaming;
    if (state.mode == SearchMode::ai && answering) {
        footer.stop = FooterStop::aiAnswer;
        footer.stopTitle = "停止生成";
        return footer;
    }
    if (state.isCloudSemanticRequesting()) {
        footer.stop = FooterStop::cloudUnderstanding;
        footer.stopTitle = "停止";
        return footer;
    }
    footer.keyHints.push_back("↑↓ 选择");
    footer.keyHints.push_back(state.calculation ? "↩ 复制结果" : "↩ 执行");
    if (state.canFilterLocalResults) footer.keyHints.push_back("Alt+1–5 分类");
    if (state.mode == SearchMode::local || state.mode == SearchMode::content) footer.keyHints.push_back("Ctrl+K 操作");
    return footer;
}

}  // namespace tavrin
