#pragma once
// The bookmark import sections of the web page: what they show of the
// bookmark library store ("浏览器书签" with discovery, selection, the manual
// file choice and the status line; "待确认的书签"; "批量导入预览";
// "已导入的来源") and the page's own state around it (the browser and
// profile typed for a manual choice, the source waiting for the revoke
// confirmation), with the actions that open a file dialog first.
//
// `bookmarkImportView` is pure: it reads a copy of the store's published
// state. Fixed texts are the Chinese sources, localised when drawn; the
// store's texts (status, candidate and entry messages) are marked as
// composed. Counts are numbers; the view fills them into their formats.
// Display names (browser, profile) and bookmark titles are plain text,
// never localised. Main thread only.

#include "core/base/Uuid.h"
#include "platform/workspace/FileChooser.h"
#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavrin {
class AppLocalization;
}

namespace tavrin::settings {

// The store's published state at one moment.
struct BookmarkLibraryState {
    std::vector<BrowserBookmarkLibraryEntry> entries;
    std::optional<BrowserBookmarkPreparation> pending;
    BrowserBookmarkLibraryPhase phase = BrowserBookmarkLibraryPhase::idle;
    std::optional<std::string> statusMessage;
    bool hasError = false;
    bool hasLoaded = false;
    std::vector<BrowserBookmarkCandidate> candidates;
    std::set<Uuid> selectedIDs;
    std::vector<BrowserBookmarkBatchPreview> batchPreviews;
    std::map<Uuid, std::string> candidateMessages;
    bool canBeginOperation = false;
    bool canCancel = false;

    static BookmarkLibraryState of(const BrowserBookmarkLibraryStore& store);
};

// "<browser> · <profile>", or the browser alone without a profile.
std::string bookmarkDisplayName(const std::string& browserName, const std::string& profileName);

struct BookmarkCandidateRow {
    Uuid id;
    std::string displayName;
    std::string browserName;
    std::string profileName;
    bool selectable = false;  // a checkbox; otherwise the arrow symbol
    bool selected = false;
    std::string statusText;   // "可导入", "需要导出书签 HTML" or "暂不支持"
    std::string statusTint;   // "secondary" or "orange"
    std::optional<std::string> message;  // the store's, composed; orange
    bool showsExportButton = false;
    bool exportEnabled = false;

    bool operator==(const BookmarkCandidateRow&) const = default;
};

struct BookmarkSampleLine {
    std::string title;
    std::string detail;  // host (or "网页") and folders, joined with " · "

    bool operator==(const BookmarkSampleLine&) const = default;
};

struct BookmarkPendingView {
    std::string displayName;
    std::int64_t count = 0;
    std::optional<std::int64_t> replacedCount;  // the stored source this preview replaces
    std::int64_t skippedUnsafe = 0;
    std::int64_t skippedDuplicates = 0;
    bool isEmpty = false;
    std::vector<BookmarkSampleLine> sample;  // the first five
    bool confirmEnabled = false;
    bool cancelEnabled = false;

    bool operator==(const BookmarkPendingView&) const = default;
};

struct BookmarkBatchRow {
    std::string displayName;
    std::int64_t count = 0;
    std::int64_t skipped = 0;  // shown in orange when not 0

    bool operator==(const BookmarkBatchRow&) const = default;
};

struct BookmarkEntryRow {
    enum class Form { reading, stopped, notLoaded };
    Uuid id;
    Form form = Form::notLoaded;
    std::string displayName;  // "还没加载的来源" (fixed) when not loaded
    std::int64_t count = 0;
    std::string detail;       // the second line
    bool detailComposed = false;  // the entry's own message
    bool actionsEnabled = false;  // the loaded row's buttons as a whole
    bool refreshEnabled = false;
    bool retryEnabled = false;
    bool revokeEnabled = false;

    bool operator==(const BookmarkEntryRow&) const = default;
};

struct BookmarkImportView {
    bool findEnabled = false;
    bool showsSelectAll = false;
    std::vector<BookmarkCandidateRow> candidates;
    std::int64_t selectedCount = 0;
    bool previewSelectedEnabled = false;
    bool manualChoiceEnabled = false;  // picker, profile field, "选择书签文件…"
    bool showsCancel = false;
    bool showsRetryLoad = false;
    std::string phaseText;  // empty while idle
    std::optional<std::string> status;  // composed
    std::string statusTint;             // "orange" or "secondary"
    std::optional<BookmarkPendingView> pending;
    std::vector<BookmarkBatchRow> batch;
    std::vector<BookmarkEntryRow> entries;
    bool clearEnabled = false;

    bool operator==(const BookmarkImportView&) const = default;
};

BookmarkImportView bookmarkImportView(const BookmarkLibraryState& state);
std::string bookmarkPhaseText(BrowserBookmarkLibraryPhase phase);

// The page's own state and the actions that need more than one store call.
class BookmarkImportPage {
public:
    BookmarkImportPage(BrowserBookmarkLibraryStore& store, platform::FileChooser& chooser,
                       AppLocalization& localization);

    // The browser picker's values: "Chrome", "Edge", "Chromium" and
    // "Firefox" (for its HTML export); a property list is named "Safari".
    const std::string& browserName() const { return browserName_; }
    void setBrowserName(std::string name) { browserName_ = std::move(name); }
    const std::string& profileName() const { return profileName_; }
    void setProfileName(std::string name) { profileName_ = std::move(name); }

    // "选择书签文件…" without a source, "重新选择文件…" with a stored one:
    // cancels what runs or waits, then asks for the file; a chosen file is
    // previewed (replacing the stored source when one was given).
    void chooseBookmarkFile(std::optional<Uuid> replacingSourceID = std::nullopt);
    // "选择导出的 HTML…" of a candidate that must be exported first.
    void chooseExportedHTML(const Uuid& candidateID);

    // The revoke confirmation remembers its source; cancelling forgets it,
    // so a later confirmation cannot revoke a stale source.
    void requestRevoke(const Uuid& sourceID) { revokingID_ = sourceID; }
    void confirmRevoke();
    void cancelRevoke() { revokingID_.reset(); }
    const std::optional<Uuid>& revokingID() const { return revokingID_; }

    // The fields start over when the page is shown again.
    void reset();

private:
    BrowserBookmarkLibraryStore& store_;
    platform::FileChooser& chooser_;
    AppLocalization& localization_;
    std::string browserName_ = "Chrome";
    std::string profileName_;
    std::optional<Uuid> revokingID_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tavrin::settings
