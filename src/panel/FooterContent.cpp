/*
 * Decides what the footer shows for one view state and how the hot-key hint is worded.
 * describePaletteHotKey() copies the key's state from its store into the PanelViewState, and
 * hotKeyHintFormats() later reads those fields, so the copy has to come first. footerContent()
 * returns early with a stop button, which leaves the key hints empty.
 */
#include "panel/FooterContent.h"

#include "core/config/HotKeyDesktopText.h"

namespace tavrin {

FooterContent footerContent(const PanelViewState& state) {
    FooterContent footer;
    const bool answering =
        state.aiStreamPhase == AIStreamPhase::connecting || state.aiStreamPhase == AIStreamPhase::streaming;
    // The mode counts as well as the phase: an answer streaming while another mode is shown gives
    // no stop button here.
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

namespace tavrin {

HotKeyHintFormats hotKeyHintFormats(const PanelViewState& state) {
    if (state.hotKeyRegistered) return {"%@ 唤起", "%@ 随时唤起"};
    // Without a recorded refusal the status is 0; a status that matches neither case below gets
    // the "被占用" text.
    const auto status = state.hotKeyRefusal ? state.hotKeyRefusal->systemStatus : 0;
    if (status == platform::HotKeyRegistrationError::kNotBound) return {"桌面没有绑定 %@，未生效", "桌面没有绑定 %@，未生效"};
    if (status == platform::HotKeyRegistrationError::kNoShortcutService) {
        return {"%@ 未生效：此桌面未提供全局快捷键服务", "%@ 未生效：此桌面未提供全局快捷键服务"};
    }
    return {"%@ 被占用，未生效", "%@ 被占用，未生效"};
}

void describePaletteHotKey(PanelViewState& state, const HotKeySettingsStoring& store) {
    state.hotKeyText = hotKeyDesktopText(store.configuration());
    state.hotKeyRegistered = !store.hasRegistrationError();
    state.hotKeyRefusal = store.registrationError();
}

}  // namespace tavrin
