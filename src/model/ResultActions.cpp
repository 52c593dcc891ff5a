// Action rows of command mode, and the model's other operations that put
// something on the clipboard or into another application. Every clipboard
// write is checked: a write the clipboard refused is reported as such, never
// as a copy.

#include "model/SearchAppModel.h"

#include "core/results/ResultIdPrefix.h"

#include "core/async/Spawn.h"
#include "sources/calculator/CalculationLanguage.h"

#include <filesystem>
#include <system_error>

namespace tavrin {

namespace {

// A URL that is not a file gives false without asking the disk. The error_code overload reports
// failures, such as an unreadable parent directory, as false instead of throwing. Links are
// followed, so a link whose target is gone counts as missing.
bool existsOnDisk(const Url& url) {
    if (!url.isFileURL()) return false;
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(url.path()), error);
}

}  // namespace

// Clearing comes first, so a refused write does not bring the earlier content back. The result is
// that of the write alone, and callers choose their notice by it.
bool SearchAppModel::writeTextToPasteboard(std::string_view text) {
    auto& pasteboard = *services_.activation.pasteboard;
    pasteboard.clearContents();
    return pasteboard.writeString(text);
}

bool SearchAppModel::writeConcealedTextToPasteboard(std::string_view text) {
    auto& pasteboard = *services_.activation.pasteboard;
    pasteboard.clearContents();
    return pasteboard.writeConcealedString(text);
}

// A row without an action changes nothing, not even the open action list. For other rows the list
// closes first, also when the action then turns out not to be executable. The panel is asked to
// hide only after a link, path or menu command succeeded; on failure it is not, and a notice is
// shown instead.
void SearchAppModel::performAction(const SearchResultItem& row) {
    if (!row.action) return;
    state_.isShowingActions.set(false);
    if (!row.isActionExecutable) {
        notify(row.actionFailureReason.value_or("这个动作当前不可执行。"));
        return;
    }
    // One overload for each kind of action: std::visit does not compile if an alternative has no
    // matching overload, so a new action type must be handled here.
    struct Perform {
        SearchAppModel& model;
        void operator()(const OpenURLAction& action) const {
            if (model.services_.openWebURL(action.url)) return model.requestHide();
            model.notify("无法用默认浏览器打开这个链接。");
        }
        void operator()(const OpenPathAction& action) const {
            // Checked before revealing so that a missing target gets its own message. A target
            // that vanishes after this check is left to the failure branch of reveal.
            if (!existsOnDisk(action.url)) return model.notify("目标目录不存在。");
            if (auto shown = model.services_.activation.workspace->reveal(action.url); !shown) {
                return model.notify("无法在文件管理器中显示这个位置。");
            }
            model.requestHide();
        }
        void operator()(const OpenSettingsAction&) const {
            if (const auto& open = model.state_.onRequestSettings.get()) open();
        }
        void operator()(const MenuCommandAction& action) const {
            const auto& command = action.command;
            // The row holds a process id and a menu path, not the menu item itself. The
            // application may have quit or changed its menus since the search, hence the advice to
            // search again.
            if (model.services_.menuCommandProvider->execute(command.processIdentifier, command.menuPath)) {
                return model.requestHide();
            }
            model.notify("这个菜单命令已失效，请重新搜索。");
        }
        void operator()(const CopyTextAction& action) const {
            model.notify(model.writeTextToPasteboard(action.text) ? "内容已复制" : "无法写入剪贴板，内容未复制。");
        }
        void operator()(const SnippetAction& action) const {
            // The row carries only the id. The body is looked up now, so the text copied is what
            // the store holds at this moment, and a deleted snippet is noticed.
            const auto snippet = model.services_.snippetStore->snippet(action.snippetId);
            if (!snippet) return model.notify("这个文本片段已经不存在。");
            model.notify(model.writeTextToPasteboard(snippet->body) ? "片段已复制" : "无法写入剪贴板，片段未复制。");
        }
        void operator()(const ShowCalculationHistoryAction&) const {
            // Section and request flag are set before the callback runs, so whatever it opens can
            // already read both.
            model.state_.settingsSection.set(SettingsSection::privacy);
            model.state_.isCalculationHistoryRequested.set(true);
            if (const auto& open = model.state_.onRequestSettings.get()) open();
        }
    };
    std::visit(Perform{*this}, *row.action);
}

// Unlike the copy in performAction, a row of another kind or a snippet that is gone ends this
// silently, with the panel left as it is.
void SearchAppModel::insertSnippet(const SearchResultItem& row) {
    const auto* action = row.action ? std::get_if<SnippetAction>(&*row.action) : nullptr;
    if (!action) return;
    const auto snippet = services_.snippetStore->snippet(action->snippetId);
    if (!snippet) return;
    // The panel holds the keyboard while shown, so it is asked to hide before the insertion into
    // another application is started.
    requestHide();
    // The task gets its own copy of the body, since the looked-up snippet ends with this function.
    // The weak reference lets the model go before the task starts; once locked, self keeps it
    // alive across the wait, so the notices below have a model to go to.
    spawn(environment_.mainExecutor, [weak = weakSelf(), body = snippet->body]() -> Task<> {
        auto self = weak.lock();
        if (!self) co_return;
        // An empty result means inserted; otherwise it holds the message to show. That message
        // appears only if the fallback put the body on the clipboard.
        const auto failure = co_await self->services_.snippetInsertionCoordinator->insert(body);
        if (!failure) {
            self->notify("片段已插入");
        } else if (self->writeConcealedTextToPasteboard(body)) {
            // Marked as the insertion itself marks it, so clipboard managers
            // keep no copy of the snippet either way.
            self->notify(*failure);
        } else {
            self->notify("无法写入剪贴板，片段未插入。");
        }
    });
}

void SearchAppModel::copyCalculationResult() {
    const auto calculation = state_.calculation.get();
    if (!calculation) return;
    // What the line shows, in the interface's language; the history keeps
    // the line as the calculator wrote it and shows it in the language of
    // the day it is read.
    const std::string shown = localizedCalculation(*calculation, environment_.localization).result;
    if (!writeTextToPasteboard(shown)) return notify("无法写入剪贴板，计算结果未复制。");
    // Only what reached the clipboard is history.
    services_.calculationHistoryStore->recordCalculation(state_.query.get(), *calculation);
    notify("计算结果已复制");
}

// Goes from the newest message back to the first assistant message with text. With question, "A",
// question and a still empty reply, "A" is copied. A reply still streaming is copied as far as it
// has come. With no answer at all the clipboard stays untouched and no notice appears.
void SearchAppModel::copyLastAIAnswer() {
    const auto& messages = state_.aiMessages.get();
    for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
        if (message->role != AIMessageRole::assistant || message->content.empty()) continue;
        notify(writeTextToPasteboard(message->content) ? "AI 回答已复制" : "无法写入剪贴板，AI 回答未复制。");
        return;
    }
}

// Ends only the running reply; endAIConversation also clears the messages.
void SearchAppModel::stopAIResponse() {
    state_.aiTask.get().cancel();
    state_.aiTask.set(TaskHandle{});
    const auto& messages = state_.aiMessages.get();
    // A reply stopped before its first text would remain as a blank message, so it is removed; one
    // that already reads "Par" stays. The emptiness test must come first, as back() on an empty
    // list is undefined.
    if (!messages.empty() && messages.back().role == AIMessageRole::assistant && messages.back().content.empty()) {
        state_.aiMessages.mutate([](std::vector<AIChatMessage>& list) { list.pop_back(); });
    }
    const auto& stream = state_.aiStreamState.get().value;
    // Only a reply under way becomes completed. Any other state, idle for example, is kept, so
    // stopping when nothing runs does not claim a finished answer.
    if (std::holds_alternative<AIStreamState::Connecting>(stream) ||
        std::holds_alternative<AIStreamState::Streaming>(stream)) {
        state_.aiStreamState.set({AIStreamState::Completed{}});
    }
}

}  // namespace tavrin
