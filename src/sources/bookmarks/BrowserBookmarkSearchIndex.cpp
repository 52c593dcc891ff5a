// Building, restricting and resolving the bookmark index; the row shape and
// the row order. The searches are in BrowserBookmarkIndexSearch.cpp.

#include "sources/bookmarks/BrowserBookmarkSearchIndex.h"

#include "core/text/NaturalOrder.h"
#include "core/text/PhoneticKeys.h"
#include "core/text/SearchFolding.h"
#include "core/text/Utf8.h"
#include "sources/bookmarks/BookmarkFileReading.h"
#include "sources/bookmarks/SnapshotValidation.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

namespace tavrin {

namespace {

constexpr std::string_view idPrefix = "browser-bookmark:";
constexpr std::string_view separator = " · ";

// One profile per distinct text within one build. Keys view the texts of
// the snapshots, which outlive the build, so a lookup copies no text. An
// open-addressing table of (hash, position) pairs: a lookup reads one slot
// and compares the text only when the hashes agree.
class ProfileInterning {
public:
    explicit ProfileInterning(detail::BookmarkProfiles& profiles) : profiles_(profiles) { rehash(64); }

    std::uint32_t profile(std::string_view text) {
        const std::uint64_t hash = std::hash<std::string_view>{}(text);
        std::size_t slot = hash & mask_;
        for (; slots_[slot].position != empty; slot = (slot + 1) & mask_) {
            if (slots_[slot].hash == hash && texts_[slots_[slot].position] == text) return slots_[slot].position;
        }
        const std::string folded = searchFold(text);
        PhoneticKeys keys = phoneticKeys(folded);
        const std::uint32_t position = profiles_.add(SearchTextProfile(folded, folded, keys.full, keys.initials));
        profiles_.filters[position].wellFormed = isValidUtf8(text);
        texts_.push_back(text);
        slots_[slot] = {hash, position};
        if (texts_.size() * 2 > slots_.size()) rehash(slots_.size() * 2);
        return position;
    }

    void reserve(std::size_t texts) {
        std::size_t capacity = slots_.size();
        while (capacity < texts * 2 + 2) capacity *= 2;
        if (capacity != slots_.size()) rehash(capacity);
        texts_.reserve(texts);
        profiles_.profiles.reserve(texts);
        profiles_.filters.reserve(texts);
    }

private:
    static constexpr std::uint32_t empty = UINT32_MAX;
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t position = empty;
    };

    // `capacity` is a power of two.
    void rehash(std::size_t capacity) {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
        mask_ = capacity - 1;
        for (const Slot& entry : old) {
            if (entry.position == empty) continue;
            std::size_t slot = entry.hash & mask_;
            while (slots_[slot].position != empty) slot = (slot + 1) & mask_;
            slots_[slot] = entry;
        }
    }

    detail::BookmarkProfiles& profiles_;
    std::vector<std::string_view> texts_;  // by position
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

std::string displayName(const BrowserBookmarkSource& source) {
    if (source.browserName.empty()) return source.profileName;
    if (source.profileName.empty()) return source.browserName;
    return source.browserName + std::string(separator) + source.profileName;
}

// Spaces and tabs trimmed, canonically composed, lower-cased.
std::string selectionKey(std::string_view name) {
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) text = nfc->normalize(text, status);
    text.toLower(icu::Locale::getRoot());
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace

std::expected<BrowserBookmarkSearchIndex, BrowserBookmarkFailure> BrowserBookmarkSearchIndex::build(
    const std::vector<BrowserBookmarkSnapshot>& snapshots, const Uuid& revision,
    const CancellationToken& cancellation) {
    BrowserBookmarkSearchIndex index;
    index.revision_ = revision;
    auto names = std::make_shared<std::map<Uuid, std::string>>();
    for (const BrowserBookmarkSnapshot& snapshot : snapshots) (*names)[snapshot.source.id] = snapshot.source.browserName;
    index.sourceNames_ = std::move(names);

    std::vector<Entry> entries;
    std::set<Uuid> seen;
    auto table = std::make_shared<detail::BookmarkProfileTable>();
    ProfileInterning titles(table->titles);
    ProfileInterning nameProfiles(table->names);
    std::size_t bookmarks = 0;
    for (const BrowserBookmarkSnapshot& snapshot : snapshots) bookmarks += snapshot.bookmarks.size();
    entries.reserve(bookmarks);
    titles.reserve(bookmarks);
    const std::string revisionText = revision.toString();
    for (const BrowserBookmarkSnapshot& snapshot : snapshots) {
        if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
        if (!seen.insert(snapshot.source.id).second) return std::unexpected(BrowserBookmarkVaultError::invalidSnapshot);
        if (auto valid = validateSnapshot(snapshot, snapshot.source.id); !valid) return std::unexpected(valid.error());
        const auto source = static_cast<std::uint32_t>(table->sources.size());
        table->sources.push_back(displayName(snapshot.source));
        const std::string stem = std::string(idPrefix) + revisionText + ":" + snapshot.source.id.toString() + ":";
        for (std::size_t n = 0; n < snapshot.bookmarks.size(); ++n) {
            if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
            const ImportedBrowserBookmark& bookmark = snapshot.bookmarks[n];
            const std::uint32_t title = titles.profile(bookmark.title);
            const std::uint32_t domain =
                nameProfiles.profile(bookmark.url.host() ? std::string_view(*bookmark.url.host()) : std::string_view());
            const auto firstFolder = static_cast<std::uint32_t>(table->folders.size());
            for (const std::string& folder : bookmark.folders) table->folders.push_back(nameProfiles.profile(folder));
            entries.push_back({.id = stem + std::to_string(n),
                               .bookmark = bookmark,
                               .source = source,
                               .title = title,
                               .domain = domain,
                               .firstFolder = firstFolder,
                               .folderCount = static_cast<std::uint32_t>(bookmark.folders.size())});
        }
    }
    index.table_ = std::move(table);
    return index.replacingEntries(std::move(entries));
}

BrowserBookmarkSearchIndex BrowserBookmarkSearchIndex::replacingEntries(std::vector<Entry> entries) const {
    BrowserBookmarkSearchIndex index;
    index.revision_ = revision_;
    index.sourceNames_ = sourceNames_;
    auto positions = std::make_shared<std::unordered_map<std::string_view, std::size_t>>();
    positions->reserve(entries.size());
    index.table_ = table_;
    auto slots = std::make_shared<std::vector<Slot>>();
    slots->reserve(entries.size());
    for (const Entry& entry : entries) slots->push_back({entry.title, entry.domain, entry.firstFolder, entry.folderCount});
    index.sets_ = std::make_shared<const detail::BookmarkEntrySets>(*table_, *slots);
    index.slots_ = std::move(slots);
    auto kept = std::make_shared<const std::vector<Entry>>(std::move(entries));
    for (std::size_t i = 0; i < kept->size(); ++i) positions->emplace((*kept)[i].id, i);
    index.positions_ = std::move(positions);
    index.entries_ = std::move(kept);
    return index;
}

std::expected<BrowserBookmarkSearchIndex, std::variant<BrowserBookmarkSearchIndex::SelectionFailure, BrowserBookmarkCancelled>>
BrowserBookmarkSearchIndex::restricted(const std::optional<std::string>& sourceName,
                                       const std::optional<std::string>& folderName,
                                       const CancellationToken& cancellation) const {
    if (!sourceName && !folderName) return *this;
    std::optional<Uuid> wanted;
    if (sourceName) {
        const std::string key = selectionKey(*sourceName);
        std::vector<Uuid> matches;
        for (const auto& [id, name] : *sourceNames_) {
            if (selectionKey(name) == key) matches.push_back(id);
        }
        if (matches.size() > 1) return std::unexpected(SelectionFailure::ambiguousSource);
        if (matches.empty()) return replacingEntries({});
        wanted = matches.front();
    }
    const std::string folderKey = folderName ? selectionKey(*folderName) : std::string();
    std::vector<Entry> kept;
    for (const Entry& entry : *entries_) {
        if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
        if (wanted && entry.bookmark.sourceID != *wanted) continue;
        if (folderName && std::none_of(entry.bookmark.folders.begin(), entry.bookmark.folders.end(),
                                       [&](const std::string& folder) { return selectionKey(folder) == folderKey; })) {
            continue;
        }
        kept.push_back(entry);
    }
    return replacingEntries(std::move(kept));
}

std::optional<Url> BrowserBookmarkSearchIndex::currentURL(const SearchResultItem& row) const {
    if (row.kind != SearchResultKind::browserBookmark && !row.id.starts_with(idPrefix)) return std::nullopt;
    auto found = positions_->find(row.id);
    if (found == positions_->end()) return std::nullopt;
    const ImportedBrowserBookmark& bookmark = (*entries_)[found->second].bookmark;
    if (row.url != bookmark.url || row.title != bookmark.title) return std::nullopt;
    return sanitizedBookmarkURL(bookmark.url.text());
}

namespace {

std::string semanticDescription(const ImportedBrowserBookmark& bookmark) {
    std::string description = bookmark.title + "；书签文件夹：";
    for (std::size_t i = 0; i < bookmark.folders.size(); ++i) {
        if (i) description += " / ";
        description += bookmark.folders[i];
    }
    return description;
}

}  // namespace

std::expected<std::vector<OnDeviceApplicationCandidate>, BrowserBookmarkCancelled>
BrowserBookmarkSearchIndex::onDeviceCandidates(const CancellationToken& cancellation) const {
    std::vector<OnDeviceApplicationCandidate> candidates;
    candidates.reserve(entries_->size());
    for (const Entry& entry : *entries_) {
        if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
        candidates.push_back({entry.id, entry.bookmark.title, entry.bookmark.url, semanticDescription(entry.bookmark)});
    }
    return candidates;
}

std::optional<SearchResultItem> BrowserBookmarkSearchIndex::suggestionResult(
    const OnDeviceApplicationCandidate& candidate) const {
    auto found = positions_->find(candidate.id);
    if (found == positions_->end()) return std::nullopt;
    const Entry& entry = (*entries_)[found->second];
    if (candidate.title != entry.bookmark.title || candidate.url != entry.bookmark.url ||
        candidate.semanticDescription != semanticDescription(entry.bookmark)) {
        return std::nullopt;
    }
    SearchResultItem row = resultItem(entry, 440, "书签用途相关 · 端侧建议 · 本机", SearchMatchConfidence::suggestion);
    if (!currentURL(row)) return std::nullopt;
    return row;
}

SearchResultItem BrowserBookmarkSearchIndex::resultItem(const Entry& entry, std::int64_t score, std::string reason,
                                                        SearchMatchConfidence confidence) const {
    const Url& url = entry.bookmark.url;
    std::string subtitle = sourceName(entry) + std::string(separator);
    const std::string host = url.host().value_or("");
    subtitle += host.empty() ? std::string("网页") : host;
    if (!entry.bookmark.folders.empty()) {
        subtitle += separator;
        for (std::size_t i = 0; i < entry.bookmark.folders.size(); ++i) {
            if (i) subtitle += " / ";
            subtitle += entry.bookmark.folders[i];
        }
    }
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    SearchResultItem row;
    row.id = entry.id;
    row.title = entry.bookmark.title;
    row.subtitle = std::move(subtitle);
    row.kind = SearchResultKind::browserBookmark;
    row.reason = (scheme == "http" ? std::string("HTTP 未加密 · ") : std::string()) + reason;
    row.url = url;
    row.score = score;
    row.confidence = confidence;
    return row;
}

namespace {

// Score, then the Finder-like title order, then the title's bytes (titles
// the collation calls equal), then the id: a strict total order, so the
// sort is well defined for every input.
bool rowPrecedes(std::int64_t score, std::string_view title, std::string_view id, const SearchResultItem& other) {
    if (score != other.score) return score > other.score;
    if (title != other.title) {
        const auto order = localizedStandardCompare(title, other.title);
        if (order != std::strong_ordering::equal) return order == std::strong_ordering::less;
        return title < other.title;
    }
    return id < other.id;
}

}  // namespace

void BrowserBookmarkSearchIndex::sortResults(Rows& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const SearchResultItem& a, const SearchResultItem& b) {
        return rowPrecedes(a.score, a.title, a.id, b);
    });
}

bool BrowserBookmarkSearchIndex::entersBestThree(const Rows& rows, std::int64_t score, const Entry& entry,
                                                  detail::BookmarkRowOrder& order) const {
    if (rows.size() < 3) return true;
    return order.precedes(score, entry.bookmark.title, table_->titles.filters[entry.title].wellFormed, entry.id,
                          rows.back());
}

void BrowserBookmarkSearchIndex::addToBestThree(Rows& rows, SearchResultItem row) {
    // A row scoring below the third of three cannot enter: skip the sort.
    if (rows.size() >= 3 && row.score < rows.back().score) return;
    rows.push_back(std::move(row));
    sortResults(rows);
    if (rows.size() > 3) rows.pop_back();
}

}  // namespace tavrin
