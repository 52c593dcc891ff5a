/*
 * Derives everything the bookmark import page shows from a copy of the library store's state, and
 * runs the steps that need a file dialog. The view is computed by a free function from that copy
 * alone, so the rules for buttons and texts need neither the store nor a window. The page object
 * checks the store, cancels what is under way, asks for a file and hands the chosen path to the
 * store for a preview. Texts in the view are Chinese sources; the page object localises only the
 * dialog's own.
 */
#include "settings/BookmarkImportSections.h"

#include "core/i18n/AppLocalization.h"

#include <algorithm>

namespace tavrin::settings {

namespace {

using Phase = BrowserBookmarkLibraryPhase;
using Status = BrowserBookmarkCandidate::Status;

// Upper limit for the sample in the pending preview: 12 bookmarks show 5 lines, 3 show 3.
constexpr std::size_t kSampleSize = 5;

// Loading, saving and clearing touch the stored library: nothing else on
// it may start meanwhile.
bool isStorageBusy(Phase phase) { return phase == Phase::loading || phase == Phase::saving || phase == Phase::clearing; }

std::string candidateStatusText(Status status) {
    switch (status) {
    case Status::ready: return "可导入";
    case Status::exportRequired: return "需要导出书签 HTML";
    case Status::unsupported: return "暂不支持";
    }
    return "暂不支持";
}

// The detail is the host followed by the folder path. A bookmark without a host in the folders
// "工作" and "文档" reads "网页 · 工作 · 文档".
BookmarkSampleLine sampleLine(const ImportedBrowserBookmark& bookmark) {
    std::string detail = bookmark.url.host() && !bookmark.url.host()->empty() ? *bookmark.url.host() : "网页";
    for (const std::string& folder : bookmark.folders) detail += " · " + folder;
    return {bookmark.title, std::move(detail)};
}

}  // namespace

// Reads all values in one go, including the two answers the store computes, so that one view does
// not mix different moments.
BookmarkLibraryState BookmarkLibraryState::of(const BrowserBookmarkLibraryStore& store) {
    return {.entries = store.entries.get(),
            .pending = store.pending.get(),
            .phase = store.phase.get(),
            .statusMessage = store.statusMessage.get(),
            .hasError = store.hasError.get(),
            .hasLoaded = store.hasLoaded.get(),
            .candidates = store.discoveredCandidates.get(),
            .selectedIDs = store.selectedCandidateIDs.get(),
            .batchPreviews = store.batchPreviews.get(),
            .candidateMessages = store.candidateMessages.get(),
            .canBeginOperation = store.canBeginOperation(),
            .canCancel = store.canCancel()};
}

// The separator appears only with a profile name: "Chrome" alone, or "Chrome · 工作".
std::string bookmarkDisplayName(const std::string& browserName, const std::string& profileName) {
    return profileName.empty() ? browserName : browserName + " · " + profileName;
}

std::string bookmarkPhaseText(Phase phase) {
    switch (phase) {
    case Phase::idle: return "";
    case Phase::loading: return "加载本机索引…";
    case Phase::reading: return "只读预览…";
    case Phase::verifying: return "核对文件…";
    case Phase::saving: return "加密保存中…";
    case Phase::clearing: return "清理中…";
    }
    return "";
}

// Computes the view without side effects. An optional part such as the pending preview is filled
// only when the state has it, and the store remains the one to enforce the rules behind the
// buttons.
BookmarkImportView bookmarkImportView(const BookmarkLibraryState& state) {
    BookmarkImportView view;
    // A preview waiting for a decision, single or batch, blocks a new search just as a running
    // phase does.
    view.findEnabled = state.phase == Phase::idle && !state.pending && state.batchPreviews.empty();
    for (const BrowserBookmarkCandidate& candidate : state.candidates) {
        // Each candidate gets a row, including those that cannot be imported; the status text and
        // tint say why. The export button belongs to candidates that need an HTML export, and it
        // is disabled while the store cannot begin an operation.
        BookmarkCandidateRow row{.id = candidate.id,
                                 .displayName = bookmarkDisplayName(candidate.browserName, candidate.profileName),
                                 .browserName = candidate.browserName,
                                 .profileName = candidate.profileName,
                                 .selectable = candidate.isSelectable(),
                                 .selected = state.selectedIDs.contains(candidate.id),
                                 .statusText = candidateStatusText(candidate.status),
                                 .statusTint = candidate.isSelectable() ? "secondary" : "orange",
                                 .showsExportButton = candidate.status == Status::exportRequired,
                                 .exportEnabled = candidate.status == Status::exportRequired && state.canBeginOperation};
        if (const auto found = state.candidateMessages.find(candidate.id); found != state.candidateMessages.end()) {
            row.message = found->second;
        }
        // Only selectable candidates count. With three found, two of them selectable and one of
        // those selected, "select all" shows and selectedCount is 1; a selected id on the third
        // would not raise it.
        if (row.selectable) {
            view.showsSelectAll = true;
            if (row.selected) ++view.selectedCount;
        }
        view.candidates.push_back(std::move(row));
    }
    // Has the same conditions as a search, plus at least one counted selection.
    view.previewSelectedEnabled = view.selectedCount != 0 && view.findEnabled;
    view.manualChoiceEnabled = state.canBeginOperation;
    view.showsCancel = state.canCancel;
    // Offered only when idle, so it does not show while the first load is still running.
    view.showsRetryLoad = !state.hasLoaded && state.phase == Phase::idle;
    view.phaseText = bookmarkPhaseText(state.phase);
    view.status = state.statusMessage;
    view.statusTint = state.hasError ? "orange" : "secondary";

    if (state.pending) {
        const BrowserBookmarkSnapshot& snapshot = state.pending->snapshot;
        // Cancelling stays possible in the reading phases but not while the library is being saved
        // or cleared; confirming needs the idle phase.
        BookmarkPendingView pending{
            .displayName = bookmarkDisplayName(snapshot.source.browserName, snapshot.source.profileName),
            .count = static_cast<std::int64_t>(snapshot.bookmarks.size()),
            .skippedUnsafe = snapshot.skippedUnsafeURLs,
            .skippedDuplicates = snapshot.skippedDuplicates,
            .isEmpty = snapshot.bookmarks.empty(),
            .confirmEnabled = state.phase == Phase::idle,
            .cancelEnabled = state.phase != Phase::saving && state.phase != Phase::clearing};
        for (const BrowserBookmarkLibraryEntry& entry : state.entries) {
            // If the same source is already in the library with a readable snapshot, its bookmark
            // count is given as the number to be replaced. With no such entry, replacedCount keeps
            // its default.
            if (entry.id == snapshot.source.id && entry.snapshot) {
                pending.replacedCount = static_cast<std::int64_t>(entry.snapshot->bookmarks.size());
            }
        }
        const std::size_t shown = std::min(kSampleSize, snapshot.bookmarks.size());
        for (std::size_t i = 0; i < shown; ++i) pending.sample.push_back(sampleLine(snapshot.bookmarks[i]));
        view.pending = std::move(pending);
    }

    for (const BrowserBookmarkBatchPreview& preview : state.batchPreviews) {
        view.batch.push_back({bookmarkDisplayName(preview.source.browserName, preview.source.profileName),
                              preview.bookmarkCount, preview.skippedCount});
    }

    // Worked out once for all entries. The reading and verifying phases do not count as busy, so
    // entry actions stay enabled during a preview.
    const bool busy = isStorageBusy(state.phase);
    for (const BrowserBookmarkLibraryEntry& entry : state.entries) {
        BookmarkEntryRow row{.id = entry.id};
        // An entry with a snapshot is shown as readable or stopped; a stopped one keeps its
        // bookmarks and actions but cannot be refreshed.
        if (entry.snapshot) {
            const BrowserBookmarkSource& source = entry.snapshot->source;
            row.form = source.readingEnabled ? BookmarkEntryRow::Form::reading : BookmarkEntryRow::Form::stopped;
            row.displayName = bookmarkDisplayName(source.browserName, source.profileName);
            row.count = static_cast<std::int64_t>(entry.snapshot->bookmarks.size());
            row.detail = source.readingEnabled ? "允许手动刷新 · 不会自动读取" : "已停止读取 · 原索引保留";
            row.actionsEnabled = !busy;
            row.refreshEnabled = !busy && source.readingEnabled;
            row.revokeEnabled = !busy;
        } else {
            // An entry without a snapshot has no source name or count to show, so it gets a
            // general name and the load error. Retrying needs an idle library with no pending
            // preview, whereas revoking needs only that storage is not busy.
            row.form = BookmarkEntryRow::Form::notLoaded;
            row.displayName = "还没加载的来源";
            row.detail = entry.errorMessage.value_or("这个来源暂时无法读取。");
            row.detailComposed = true;
            row.retryEnabled = state.phase == Phase::idle && !state.pending;
            row.revokeEnabled = !busy;
        }
        view.entries.push_back(std::move(row));
    }
    view.clearEnabled = !busy;
    return view;
}

BookmarkImportPage::BookmarkImportPage(BrowserBookmarkLibraryStore& store, platform::FileChooser& chooser,
                                       AppLocalization& localization)
    : store_(store), chooser_(chooser), localization_(localization) {}

// Lets the user pick a file for a new source, or a fresh file for an existing one when an id is
// given.
void BookmarkImportPage::chooseBookmarkFile(std::optional<Uuid> replacingSourceID) {
    if (!store_.canBeginOperation()) return;
    std::optional<BrowserBookmarkSource> source;
    if (replacingSourceID) {
        for (const BrowserBookmarkLibraryEntry& entry : store_.entries.get()) {
            if (entry.id == *replacingSourceID && entry.snapshot) source = entry.snapshot->source;
        }
        // An id that is unknown or has no snapshot ends the call here, before the cancel below, so
        // a refused call leaves the current preview alone.
        if (!source) return;
    }
    store_.cancel();
    // Only a replacement of a Safari source gets the plist wording; a new source gets the general
    // text whichever browser is picked.
    const bool plist = source && source->format == BrowserBookmarkSourceFormat::safari;
    platform::FileChooserRequest request{
        .buttonTitle = localization_.localized("只读预览"),
        .message = localization_.localized(
            plist ? "选 Bookmarks.plist 书签文件，不要选整个数据导出包。看完预览确认后才会保存。"
                  : "选浏览器的 Bookmarks 文件、Safari 的 Bookmarks.plist 或导出的书签 HTML 文件，不要选整个资料文件夹。只读你选的这一个文件。看完预览确认后才会保存。")};
    // The dialog may answer after the page is gone, so the callback tests this weak reference
    // before it touches any member. The names are copied now, and later changes to the picker do
    // not alter this import.
    std::weak_ptr<int> alive = life_;
    const std::string browser = source ? source->browserName : browserName_;
    const std::string profile = source ? source->profileName : profileName_;
    // The file's content decides how it is read, whatever browser was picked.
    chooser_.chooseFile(request, [this, alive, browser, profile, replacingSourceID](
                                     std::optional<std::filesystem::path> chosen) {
        if (alive.expired() || !chosen) return;
        store_.previewFile(Url::fromFilePath(chosen->native()), browser, profile, std::nullopt, std::nullopt,
                           replacingSourceID);
    });
}

// Takes an export for a candidate that cannot be read directly. The candidate is looked up again
// and must still require an export, so an outdated click does nothing.
void BookmarkImportPage::chooseExportedHTML(const Uuid& candidateID) {
    if (!store_.canBeginOperation()) return;
    std::optional<BrowserBookmarkCandidate> candidate;
    for (const BrowserBookmarkCandidate& found : store_.discoveredCandidates.get()) {
        if (found.id == candidateID && found.status == BrowserBookmarkCandidate::Status::exportRequired) candidate = found;
    }
    if (!candidate) return;
    store_.cancel();
    platform::FileChooserRequest request{
        .buttonTitle = localization_.localized("只读预览"),
        .message = localization_.localized("选浏览器导出的书签 HTML 文件。不会去读 Firefox 的资料数据库。")};
    std::weak_ptr<int> alive = life_;
    // The candidate is captured by value because the list of found candidates may change while the
    // dialog is open. Unlike the general choice, the format is fixed to exported HTML, and the
    // candidate's id goes along with the preview.
    chooser_.chooseFile(request, [this, alive, candidate = *candidate](std::optional<std::filesystem::path> chosen) {
        if (alive.expired() || !chosen) return;
        store_.previewFile(Url::fromFilePath(chosen->native()), candidate.browserName, candidate.profileName,
                           BrowserBookmarkSourceFormat::netscapeHTML, candidate.id);
    });
}

// Revokes the source marked earlier and clears the mark, so a second confirmation does nothing.
void BookmarkImportPage::confirmRevoke() {
    if (revokingID_) store_.revokeSource(*revokingID_);
    revokingID_.reset();
}

// Restores the picker's starting values and drops an unconfirmed revocation; the store is not
// touched.
void BookmarkImportPage::reset() {
    browserName_ = "Chrome";
    profileName_.clear();
    revokingID_.reset();
}

}  // namespace tavrin::settings
