/*
 * Runs the paste as a chain of guarded steps in one coroutine, where an early return carries the
 * sentence for the user. The clipboard is written after the focus and front checks, so an earlier
 * stop leaves it untouched by this code.
 */
#include "sources/commands/FrontApplicationSnippetInsertion.h"

namespace tavrin {

FrontApplicationSnippetInsertion::FrontApplicationSnippetInsertion(Clock& clock, Effects effects)
    : clock_(clock), effects_(std::move(effects)) {}

Task<std::optional<std::string>> FrontApplicationSnippetInsertion::insert(std::string text) {
    if (!effects_.accessibilityStatus()) {
        co_return std::string("未获得辅助功能权限，片段已复制；可开启桌面的辅助功能后再插入。");
    }
    const auto target = effects_.targetApplicationProvider ? effects_.targetApplicationProvider() : std::nullopt;
    if (!target || *target == effects_.currentProcessIdentifier || !effects_.isRunning(*target)) {
        co_return std::string("没有可插入的目标应用，片段已复制。");
    }
    if (!effects_.activateApplication(*target)) co_return std::string("无法激活目标应用，片段已复制。");
    co_await clock_.sleep(activationDelay);
    bool focused = effects_.focusedElementSupportsText(*target);
    // At worst the requested waits add up to 120 + 5 * 80 = 520 ms; a field that already has the
    // focus skips the loop.
    for (int check = 0; !focused && check < extraFocusChecks; ++check) {
        co_await clock_.sleep(focusPollInterval);
        focused = effects_.focusedElementSupportsText(*target);
    }
    if (!focused) co_return std::string("目标应用当前没有可编辑输入框，片段已复制。");
    // Asked after the waits, because the user may have switched programs meanwhile and
    // pasteEventPoster is given no process.
    const auto front = effects_.frontmostProcessIdentifier();
    if (!front || *front != *target) co_return std::string("目标应用没有到前台，片段已复制。");
    if (!effects_.pasteboardWriter(text)) co_return std::string("无法写入剪贴板，片段未插入。");
    if (!effects_.pasteEventPoster()) co_return std::string("无法发送粘贴操作，片段已复制。");
    co_return std::nullopt;
}

}  // namespace tavrin
