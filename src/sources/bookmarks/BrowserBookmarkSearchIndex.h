#pragma once
// The in-memory, read-only view of every imported bookmark that the
// bookmark searches run over.
//
// Building folds every title, host and folder name once (case, accents and
// width, under "zh_Hans_CN") and prepares its phonetic keys, so a search
// only matches prepared queries against stored profiles. Hosts and folder
// names repeat across thousands of bookmarks; the build folds each distinct
// text once, and a search asks the matcher about each distinct text at most
// once per prepared query (BookmarkProfileTable_p.h). Entry ids are "browser-bookmark:<revision>:<source id>:<n>",
// so a row only resolves in an index of the same revision: once the
// library changes and the index is rebuilt under a new revision, old rows
// are stale (currentURL gives none).
//
// Scoring, per entry, best candidate first collected on ties:
//   title     direct matcher outcome          "书签标题：<reason>"
//   host      exact/prefix/contains, -40     "书签域名匹配"
//   folder    direct matcher outcome, -80     "书签文件夹：<reason>"
//   typo      title typo, -120, suggestion    only when nothing else matched
// So an exact title scores 1000, an exact host 960, an exact folder 920.
// A query of 2 to 8 words that matches nowhere whole may still match when
// every word matches some field directly: the smallest word value - 40.
// Every search keeps the best three rows (score, then the Finder-like title
// order, then title bytes, then id: a strict total order), and a search
// that found a direct row drops its suggestions.
//
// A value: copies share the immutable entries, so handing a copy to a
// background task is cheap. Any thread. Building and searching poll the
// cancellation token once per bookmark; a cancelled call returns nothing.

#include "core/async/CancellationToken.h"
#include "core/base/Uuid.h"
#include "core/results/SearchResultItem.h"
#include "core/text/MatchScore.h"
#include "core/text/PreparedSearchQuery.h"
#include "core/text/SearchTextProfile.h"
#include "sources/bookmarks/BookmarkProfileTable_p.h"
#include "sources/bookmarks/BrowserBookmarkFailure.h"
#include "sources/bookmarks/BrowserBookmarkSearchPlan.h"
#include "sources/apps/OnDeviceApplicationCandidate.h"
#include "sources/bookmarks/BrowserBookmarkSnapshot.h"

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class BrowserBookmarkSearchIndex {
public:
    // One bookmark. Its texts and profiles live in the index's profile
    // table (one per distinct title, host or folder name, shared by every
    // entry that has it; the URL texts one after another); the entry names
    // them by position, so it owns no memory of its own. Building copied
    // each bookmark into its entry before: a third of the build went to
    // those copies and their allocations.
    struct Entry {
        std::uint32_t source = 0;       // position of "<browser> · <profile>" in the source names
        std::uint32_t number = 0;       // position among its snapshot's bookmarks (the id's last part)
        std::uint32_t title = 0;        // profile of the folded title, among the titles
        std::uint32_t domain = 0;       // profile of the folded host ("" without one), among the names
        std::uint32_t firstFolder = 0;  // the folder profiles: this many from here in the folder lists
        std::uint32_t folderCount = 0;
        std::size_t urlStart = 0;       // the URL's text in the table's URL texts
        std::size_t urlSize = 0;
    };

    enum class SelectionFailure { ambiguousSource };

    using Rows = std::vector<SearchResultItem>;
    using Searched = std::expected<Rows, BrowserBookmarkCancelled>;

    // Fails with `invalidSnapshot` for two snapshots of one source, with any
    // validation error, or with BrowserBookmarkCancelled.
    static std::expected<BrowserBookmarkSearchIndex, BrowserBookmarkFailure> build(
        const std::vector<BrowserBookmarkSnapshot>& snapshots, const Uuid& revision,
        const CancellationToken& cancellation = {});

    // The index itself without a source and a folder; else only the entries
    // of the one source whose browser name matches (trimmed of spaces,
    // canonically composed, lower-cased) and that have a folder of that
    // name at any depth. No such source: an empty index.
    std::expected<BrowserBookmarkSearchIndex, std::variant<SelectionFailure, BrowserBookmarkCancelled>> restricted(
        const std::optional<std::string>& sourceName, const std::optional<std::string>& folderName,
        const CancellationToken& cancellation = {}) const;

    // The plain search of a typed query: 0 to 3 rows, reasons ending " · 本机".
    Searched search(std::string_view query, const CancellationToken& cancellation = {}) const;
    // A site or entity name the cloud understanding extracted: exact, prefix
    // and contains matches of a whole term in the title or host, all direct,
    // reasons ending " · 联网 AI 理解后本机匹配".
    Searched searchCloudUnderstood(std::string_view text, const CancellationToken& cancellation = {}) const;
    // A parsed bookmark request; reasons ending " · 本机语义匹配". A plan
    // naming no website runs the plain search of its literal.
    Searched search(const BrowserBookmarkSearchPlan& plan, const CancellationToken& cancellation = {}) const;

    // The address to open for a row of this index: the bookmark's URL,
    // sanitised again, while the entry exists with the row's URL and title.
    std::optional<Url> currentURL(const SearchResultItem& row) const;

    // One candidate per entry for the on-device assistant: the entry id, the
    // title, the URL and "<title>；书签文件夹：<folders joined by " / ">".
    std::expected<std::vector<OnDeviceApplicationCandidate>, BrowserBookmarkCancelled> onDeviceCandidates(
        const CancellationToken& cancellation = {}) const;
    // The row of a candidate the assistant suggested (score 440, suggestion),
    // while its entry still exists unchanged in this index.
    std::optional<SearchResultItem> suggestionResult(const OnDeviceApplicationCandidate& candidate) const;

    // Best-first bookmark row order; stable.
    static void sortResults(Rows& rows);

    // This index with its distinct titles ranked in the row order's title
    // order (the Finder-like order, then the bytes), shared with the
    // restricted indexes made from it. A search then breaks ties of equal
    // scores by comparing two numbers instead of collating two titles, and
    // passes over an entry whose best possible score only ties the third
    // row when its title comes later, without asking the matcher: of the
    // 20,000 titles tying at the top for a pinyin query in the benchmark,
    // only the few that enter the best three are matched. The answers are
    // the same with and without ranks. Ranking costs one sort key per
    // distinct title (see NaturalCollation::ranks), so it is done once per
    // index, after the build, on the searching thread; nothing when
    // cancelled (polled every few thousand titles).
    std::expected<BrowserBookmarkSearchIndex, BrowserBookmarkCancelled> rankingTitles(
        const CancellationToken& cancellation = {}) const;
    bool ranksTitles() const { return titleRanks_ != nullptr; }

    // "browser-bookmark:<revision>:<source id>:<number>", made when asked
    // (rows and candidates only), so the build keeps no string per entry.
    std::string entryID(const Entry& entry) const;

    const Uuid& revision() const { return revision_; }
    std::size_t size() const { return entries_->size(); }
    const std::vector<Entry>& entries() const { return *entries_; }

    // Scoring of one entry by the table above; none when nothing matched.
    std::optional<MatchScore> scoreEntry(const PreparedSearchQuery& query, const Entry& entry) const;

    // The entry's bookmark: its title, its host ("" without one), its URL as
    // stored (parsed again when asked for as a Url), its folders outermost
    // first, and its source.
    std::string_view title(const Entry& entry) const { return table_->titles.texts[entry.title]; }
    std::string_view host(const Entry& entry) const { return table_->names.texts[entry.domain]; }
    std::string_view urlText(const Entry& entry) const {
        return std::string_view(table_->urls).substr(entry.urlStart, entry.urlSize);
    }
    Url url(const Entry& entry) const;
    std::string_view folderName(const Entry& entry, std::uint32_t i) const {
        return table_->names.texts[table_->folders[entry.firstFolder + i]];
    }
    const Uuid& sourceID(const Entry& entry) const { return table_->sourceUUIDs[entry.source]; }

    // The entry's source display name and profiles.
    const std::string& sourceName(const Entry& entry) const { return table_->sources[entry.source]; }
    const SearchTextProfile& titleProfile(const Entry& entry) const { return table_->titles.profiles[entry.title]; }
    const SearchTextProfile& domainProfile(const Entry& entry) const { return table_->names.profiles[entry.domain]; }
    // Positions of the folder profiles among the names.
    std::span<const std::uint32_t> folderProfiles(const Entry& entry) const {
        return std::span<const std::uint32_t>(table_->folders).subspan(entry.firstFolder, entry.folderCount);
    }
    const SearchTextProfile& nameProfile(std::uint32_t position) const { return table_->names.profiles[position]; }

private:
    BrowserBookmarkSearchIndex replacingEntries(std::vector<Entry> entries) const;
    SearchResultItem resultItem(const Entry& entry, std::int64_t score, std::string reason,
                                SearchMatchConfidence confidence) const;
    // Keeps `row` when it is among the best three, and tells `order` the
    // rank of the third row's title when the titles are ranked.
    void addToBestThree(Rows& rows, SearchResultItem row, detail::BookmarkRowOrder& order) const;
    // The entry an id names in this index, if any: entries are in source
    // and number order (a restricted index keeps that order), so the id's
    // parts are found by a binary search.
    const Entry* entryForID(std::string_view id) const;
    // Whether a row of this score for this entry would be kept among the
    // best three: asked before the row is built, so the many matches that
    // cannot enter cost no row.
    bool entersBestThree(const Rows& rows, std::int64_t score, const Entry& entry,
                         detail::BookmarkRowOrder& order) const;

    std::optional<MatchScore> directEntryScore(const PreparedSearchQuery& query, const Entry& entry) const;
    // "<title>；书签文件夹：<folders joined by " / ">".
    std::string semanticDescription(const Entry& entry) const;
    std::optional<MatchScore> cloudMatch(const std::vector<std::string>& alternatives,
                                         const std::vector<PreparedSearchQuery>& prepared, const Entry& entry) const;

    // The entries' profile positions, in entry order and apart from the
    // entries, so the searches walk 16 bytes per entry.
    using Slot = detail::BookmarkEntrySlot;

    std::shared_ptr<const detail::BookmarkProfileTable> table_ = std::make_shared<const detail::BookmarkProfileTable>();
    std::shared_ptr<const std::vector<Slot>> slots_ = std::make_shared<const std::vector<Slot>>();
    std::shared_ptr<const detail::BookmarkEntrySets> sets_ = std::make_shared<const detail::BookmarkEntrySets>();

    std::shared_ptr<const std::vector<Entry>> entries_ = std::make_shared<const std::vector<Entry>>();
    // The rank of each distinct title (by its position among the table's
    // titles); none until rankingTitles.
    std::shared_ptr<const std::vector<std::uint32_t>> titleRanks_;
    Uuid revision_;
    std::shared_ptr<const std::map<Uuid, std::string>> sourceNames_ =
        std::make_shared<const std::map<Uuid, std::string>>();
};

}  // namespace tavrin
