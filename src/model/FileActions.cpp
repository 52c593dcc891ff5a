// The action list of the selected row, the file commands of a local file
// row and the details sheet.

#include "model/SearchAppModel.h"

#include "core/results/ResultIdPrefix.h"

#include "model/FileActionsDetails.h"

namespace tavrin {

// Without a selected row the flag keeps its value, so this neither opens nor closes the list.
void SearchAppModel::toggleActionsForSelection() {
    if (!selectedResult()) return;
    state_.isShowingActions.set(!state_.isShowingActions.get());
}

void SearchAppModel::showActions(std::int64_t index) {
    // The size is cast to signed so that a negative index is compared correctly; with three
    // results, 0 to 2 pass and anything else changes nothing.
    if (index < 0 || index >= static_cast<std::int64_t>(state_.results.get().size())) return;
    state_.selectedIndex.set(index);
    state_.isShowingActions.set(true);
}

// The action list closes whether or not the file manager could show the item; a failure only adds
// a notice.
void SearchAppModel::revealInFinder(const SearchResultItem& row) {
    if (!row.isLocalFileResult() || !row.url) return;
    if (auto shown = services_.activation.workspace->reveal(*row.url); !shown) {
        notify("无法在文件管理器中显示这个位置。");
    }
    state_.isShowingActions.set(false);
}

void SearchAppModel::requestPreview(const std::optional<SearchResultItem>& row) {
    if (!row || !row->isLocalFileResult() || !row->url) return;
    // The callback may be unset, in which case the request is dropped silently.
    if (const auto& preview = state_.onRequestPreview.get()) preview(row->url);
}

void SearchAppModel::showFileDetails(const SearchResultItem& row) {
    if (!row.isLocalFileResult() || !row.url) return;
    state_.isShowingActions.set(false);
    // The row's reason is handed on with the URL because it belongs to the search match and cannot
    // be read from the file. On failure the stored details are left as they were, and only a
    // notice appears.
    auto details = readFileDetails(*row.url, row.reason, services_.activation.fileTypes.get(),
                                   environment_.localization.resolvedLocale());
    if (details) {
        state_.fileDetails.set(std::move(*details));
    } else {
        notify(details.error());
    }
}

void SearchAppModel::openFileDetailsTarget() {
    const auto details = state_.fileDetails.get();
    if (!details) return;
    // A failure returns before the details are cleared, so the sheet stays and the window is not
    // asked to hide. Only a successful open does both.
    if (auto opened = services_.activation.workspace->open(details->url); !opened) {
        showNotice(environment_.localization.localizedComposite(
            "无法打开“" + details->name + "”：" + environment_.localization.localized(platform::describe(opened.error()))));
        return;
    }
    state_.fileDetails.set(std::nullopt);
    requestHide();
}

// Folders are turned away before the chooser appears. The sheet stays up while the user chooses,
// and is cleared only once the chosen application has opened the file.
void SearchAppModel::openFileDetailsTargetWithApplication() {
    const auto details = state_.fileDetails.get();
    if (!details || details->isDirectory) return;
    auto& localization = environment_.localization;
    platform::FileChooserRequest request{
        .buttonTitle = localization.localized("用此应用打开"),
        .message = localization.localizedComposite("选择一个应用来打开“" + details->name + "”。"),
        .startFolder = "/usr/share/applications",
        .applicationsOnly = true,
    };
    // The callback runs with its own copy of the details, so it opens the file the chooser was
    // shown for even if the sheet has changed since. The weak reference lets the model go away
    // while the chooser is open; a cancelled choice ends quietly.
    services_.activation.fileChooser->chooseFile(request, [weak = weakSelf(), details](auto chosen) {
        auto self = weak.lock();
        if (!self || !chosen) return;
        if (auto opened = self->services_.activation.workspace->openWithApplication(details->url, chosen->string());
            !opened) {
            self->notify("无法用所选应用打开这个文件。");
            return;
        }
        self->state_.fileDetails.set(std::nullopt);
        self->requestHide();
    });
}

void SearchAppModel::copyFileToPasteboard(const SearchResultItem& row) {
    if (!row.isCopyableFile() || !row.url) return;
    // The namespace is needed: inside this method the plain name finds the member, which hides the
    // free function that does the copying.
    const FileCopyOutcome outcome = tavrin::copyFileToPasteboard(*row.url, *services_.activation.pasteboard);
    state_.isShowingActions.set(false);
    // There is no default case, so a new outcome must be given its own notice here. The list is
    // already closed by then, for failures as well.
    switch (outcome) {
    case FileCopyOutcome::copiedFile: return notify("文件已复制，可以在文件管理器中粘贴");
    case FileCopyOutcome::copiedFolder: return notify("文件夹已复制，可以在文件管理器中粘贴");
    case FileCopyOutcome::missing: return notify("目标已经不在原处，没有复制。");
    case FileCopyOutcome::unreadable: return notify("没有读取权限，没有复制。");
    case FileCopyOutcome::writeFailed: return notify("无法写入剪贴板，文件未复制。");
    }
}

}  // namespace tavrin
