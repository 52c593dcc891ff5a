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
#include <cstring>
#include <functional>
#include <set>
#include <utility>

namespace tavrin {

namespace {

// Snapshots become compact entries that point into a shared table of texts and search profiles,
// where equal titles, and equal hosts or folder names, are stored once. The build validates each
// snapshot and appends its entries in source and number order, which the lookup by id depends on.
// Restricting makes a new index with fewer entries over the same table, and ranking adds a number
// per distinct title to a copy. Rows and suggestion candidates carry an id holding the revision,
// and are checked against the entry's present texts before an address or row is given back.
constexpr std::string_view idPrefix = "browser-bookmark:";
constexpr std::string_view separator = " · ";

// The interning hash: eight bytes at a time, each step multiplied and
// folded so the low bits (the table's slot) depend on every byte. The
// standard string hash cost 5% of the build for 200,000 short texts.
std::uint64_t internedTextHash(std::string_view text) {
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    // Starting from the length separates texts whose zero-padded last words are equal, such as "a"
    // and "a" followed by a zero byte.
    std::uint64_t hash = text.size() * multiplier;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        // Copying avoids an unaligned read. The value depends on the machine's byte order, so the
        // hash is fit for use in memory only.
        std::memcpy(&word, text.data() + at, 8);
        hash = (hash ^ word) * multiplier;
        // Multiplication carries only upwards, so the high half is folded down to let high bytes
        // reach the slot bits.
        hash ^= hash >> 32;
    }
    // The last 1 to 7 bytes go into a zeroed word. An 11-byte text takes one full word above and 3
    // bytes here.
    if (at < text.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, text.size() - at);
        hash = (hash ^ word) * multiplier;
        hash ^= hash >> 32;
    }
    return hash;
}

// One profile per distinct text within one build, kept with the text it
// was made from. An open-addressing table of (hash, position) pairs: a
// lookup reads one slot and compares the text only when the hashes agree.
class ProfileInterning {
public:
    // The starting size must be a power of two, since `mask_` is the size less one.
    explicit ProfileInterning(detail::BookmarkProfiles& profiles) : profiles_(profiles) { rehash(64); }

    // Returns the position of the text's profile, adding it on first sight. Folding and phonetic
    // keys are the costly part and run only when the probe finds no equal text.
    std::uint32_t profile(std::string_view text) {
        const std::uint64_t hash = internedTextHash(text);
        std::size_t slot = hash & mask_;
        // Linear probing ends because at least half of the slots stay empty; a full table would
        // loop here forever.
        for (; slots_[slot].position != empty; slot = (slot + 1) & mask_) {
            if (slots_[slot].hash == hash && profiles_.texts[slots_[slot].position] == text) return slots_[slot].position;
        }
        const std::string folded = searchFold(text);
        PhoneticKeys keys = phoneticKeys(folded);
        // The profile, its filter and its text share one position, so all of them must be added
        // together and in the same order. A text added without its profile would shift every later
        // lookup.
        const std::uint32_t position = profiles_.add(SearchTextProfile(folded, folded, keys.full, keys.initials));
        profiles_.filters[position].wellFormed = isValidUtf8(text);
        profiles_.texts.add(text);
        slots_[slot] = {hash, position};
        // Growth keeps the table at most half full: with 64 slots the 33rd text gives 66 > 64 and
        // doubles it to 128.
        if (profiles_.profiles.size() * 2 > slots_.size()) rehash(slots_.size() * 2);
        return position;
    }

    // `texts` may count duplicates, as it is only an upper bound. For 1,000 texts the table needs
    // 2,002 slots and grows from 64 to 2,048, after which those texts cause no further rehash.
    void reserve(std::size_t texts, std::size_t bytes) {
        std::size_t capacity = slots_.size();
        while (capacity < texts * 2 + 2) capacity *= 2;
        if (capacity != slots_.size()) rehash(capacity);
        profiles_.texts.ends.reserve(texts);
        profiles_.texts.bytes.reserve(bytes);
        profiles_.profiles.reserve(texts);
        profiles_.filters.reserve(texts);
    }

private:
    // Emptiness is marked by the position, not the hash, because 0 is a possible hash.
    static constexpr std::uint32_t empty = UINT32_MAX;
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t position = empty;
    };

    // `capacity` is a power of two.
    void rehash(std::size_t capacity) {
        // Entries move by their stored hash, without reading any text. They are already distinct,
        // so finding a free slot is enough.
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
        mask_ = capacity - 1;
        for (const Slot& entry : old) {
            if (entry.position == empty) continue;
            std::size_t slot = entry.hash & mask_;
            while (slots_[slot].position != empty) slot = (slot + 1) & mask_;
            slots_[slot] = entry;
        }
    }

    // Not owned: the profiles must outlive this object. In build they belong to the table that the
    // index keeps.
    detail::BookmarkProfiles& profiles_;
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
    // A name of only spaces and tabs gives the empty key, the same as an empty name.
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Composing makes "e" plus a combining accent equal to the single letter "é". If ICU cannot
    // supply the normalizer, the name is only lower-cased.
    if (U_SUCCESS(status)) text = nfc->normalize(text, status);
    // The root locale keeps the key independent of the user's language: under Turkish rules "I"
    // would not become "i".
    text.toLower(icu::Locale::getRoot());
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace

// Sizes are counted first, then the snapshots are validated and added one by one. Any failure or
// cancellation drops the partly built table, so the caller gets a complete index or an error.
std::expected<BrowserBookmarkSearchIndex, BrowserBookmarkFailure> BrowserBookmarkSearchIndex::build(
    const std::vector<BrowserBookmarkSnapshot>& snapshots, const Uuid& revision,
    const CancellationToken& cancellation) {
    BrowserBookmarkSearchIndex index;
    index.revision_ = revision;
    auto names = std::make_shared<std::map<Uuid, std::string>>();
    // These are the bare browser names that restricted compares, not the display names with the
    // profile added.
    for (const BrowserBookmarkSnapshot& snapshot : snapshots) (*names)[snapshot.source.id] = snapshot.source.browserName;
    index.sourceNames_ = std::move(names);

    std::vector<Entry> entries;
    std::set<Uuid> seen;
    auto table = std::make_shared<detail::BookmarkProfileTable>();
    // Titles have a table of their own, so ranks can be indexed by title position. Hosts and
    // folders share the other one, so a folder named like a host reuses its profile.
    ProfileInterning titles(table->titles);
    ProfileInterning nameProfiles(table->names);
    std::size_t bookmarks = 0, titleBytes = 0, urlBytes = 0;
    for (const BrowserBookmarkSnapshot& snapshot : snapshots) {
        bookmarks += snapshot.bookmarks.size();
        for (const ImportedBrowserBookmark& bookmark : snapshot.bookmarks) {
            titleBytes += bookmark.title.size();
            urlBytes += bookmark.url.text().size();
        }
    }
    entries.reserve(bookmarks);
    titles.reserve(bookmarks, titleBytes);
    table->urls.reserve(urlBytes);
    for (const BrowserBookmarkSnapshot& snapshot : snapshots) {
        if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
        if (!seen.insert(snapshot.source.id).second) return std::unexpected(BrowserBookmarkVaultError::invalidSnapshot);
        // Validation comes before any of this snapshot's bookmarks are added, so the URLs stored
        // below have passed it.
        if (auto valid = validateSnapshot(snapshot, snapshot.source.id); !valid) return std::unexpected(valid.error());
        // Taken before the three pushes, which must stay together: name, UUID and id text are all
        // read by this one position.
        const auto source = static_cast<std::uint32_t>(table->sources.size());
        table->sources.push_back(displayName(snapshot.source));
        table->sourceUUIDs.push_back(snapshot.source.id);
        table->sourceIDs.push_back(snapshot.source.id.toString());
        for (std::size_t n = 0; n < snapshot.bookmarks.size(); ++n) {
            if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
            const ImportedBrowserBookmark& bookmark = snapshot.bookmarks[n];
            const std::uint32_t title = titles.profile(bookmark.title);
            const std::uint32_t domain =
                nameProfiles.profile(bookmark.url.host() ? std::string_view(*bookmark.url.host()) : std::string_view());
            // Each entry's folders lie side by side in one list. After a first bookmark with 2
            // folders and a second with 1, the entries hold start 0, count 2 and start 2, count 1.
            // The start must therefore be read before the pushes.
            const auto firstFolder = static_cast<std::uint32_t>(table->folders.size());
            for (const std::string& folder : bookmark.folders) table->folders.push_back(nameProfiles.profile(folder));
            const std::size_t urlStart = table->urls.size();
            table->urls += bookmark.url.text();
            // Appending by source and then by number leaves the entries sorted for the binary
            // search in entryForID.
            entries.push_back({.source = source,
                               .number = static_cast<std::uint32_t>(n),
                               .title = title,
                               .domain = domain,
                               .firstFolder = firstFolder,
                               .folderCount = static_cast<std::uint32_t>(bookmark.folders.size()),
                               .urlStart = urlStart,
                               .urlSize = bookmark.url.text().size()});
        }
    }
    // From here the table is shared as const. It must be set before replacingEntries, which reads
    // it to build the entry sets.
    index.table_ = std::move(table);
    return index.replacingEntries(std::move(entries));
}

// Makes an index of other entries over the same table. Title ranks can be carried over because
// they are indexed by title position in that table, not by entry. The slots and sets describe the
// entries themselves, so they are built anew.
BrowserBookmarkSearchIndex BrowserBookmarkSearchIndex::replacingEntries(std::vector<Entry> entries) const {
    BrowserBookmarkSearchIndex index;
    index.revision_ = revision_;
    index.sourceNames_ = sourceNames_;
    index.table_ = table_;
    index.titleRanks_ = titleRanks_;
    auto slots = std::make_shared<std::vector<Slot>>();
    slots->reserve(entries.size());
    for (const Entry& entry : entries) slots->push_back({entry.title, entry.domain, entry.firstFolder, entry.folderCount});
    index.sets_ = std::make_shared<const detail::BookmarkEntrySets>(*table_, *slots);
    index.slots_ = std::move(slots);
    // Moved last, since the slots above are copied from `entries`.
    index.entries_ = std::make_shared<const std::vector<Entry>>(std::move(entries));
    return index;
}

std::string BrowserBookmarkSearchIndex::entryID(const Entry& entry) const {
    std::string id(idPrefix);
    id += revision_.toString();
    id += ':';
    id += table_->sourceIDs[entry.source];
    id += ':';
    id += std::to_string(entry.number);
    return id;
}

// Reads the id from its right end, finds the source by its text and the entry by binary search,
// then compares the whole id. The result points into the entry list that this index shares, so it
// must not outlive that list.
const BrowserBookmarkSearchIndex::Entry* BrowserBookmarkSearchIndex::entryForID(std::string_view id) const {
    // The source id and the number are the last two parts; whatever the
    // id holds, the entry found must make exactly this id.
    const std::size_t numberAt = id.rfind(':');
    // A colon at position 0 is refused because `numberAt - 1` would wrap around to a search of the
    // whole text.
    if (numberAt == std::string_view::npos || numberAt == 0) return nullptr;
    const std::size_t sourceAt = id.rfind(':', numberAt - 1);
    if (sourceAt == std::string_view::npos) return nullptr;
    const std::string_view sourceText = id.substr(sourceAt + 1, numberAt - sourceAt - 1);
    const std::string_view numberText = id.substr(numberAt + 1);
    const auto& ids = table_->sourceIDs;
    const auto source = std::find(ids.begin(), ids.end(), sourceText);
    // Ten digits are enough for UINT32_MAX, 4294967295, and even 9999999999 fits the 64-bit sum
    // below, so it cannot overflow.
    if (source == ids.end() || numberText.empty() || numberText.size() > 10) return nullptr;
    std::uint64_t number = 0;
    for (char digit : numberText) {
        if (digit < '0' || digit > '9') return nullptr;
        number = number * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    if (number > UINT32_MAX) return nullptr;
    const auto key = std::pair(static_cast<std::uint32_t>(source - ids.begin()), static_cast<std::uint32_t>(number));
    const auto found = std::lower_bound(entries_->begin(), entries_->end(), key, [](const Entry& entry, const auto& wanted) {
        return std::pair(entry.source, entry.number) < wanted;
    });
    // Rebuilding the id catches what the parts let through: another revision, or "04", which
    // parses to 4 but is written as "4".
    if (found == entries_->end() || std::pair(found->source, found->number) != key || entryID(*found) != id) return nullptr;
    return &*found;
}

std::expected<BrowserBookmarkSearchIndex, std::variant<BrowserBookmarkSearchIndex::SelectionFailure, BrowserBookmarkCancelled>>
BrowserBookmarkSearchIndex::restricted(const std::optional<std::string>& sourceName,
                                       const std::optional<std::string>& folderName,
                                       const CancellationToken& cancellation) const {
    // A copy that shares all its data, title ranks included; the token is not polled on this path.
    if (!sourceName && !folderName) return *this;
    std::optional<Uuid> wanted;
    if (sourceName) {
        const std::string key = selectionKey(*sourceName);
        std::vector<Uuid> matches;
        for (const auto& [id, name] : *sourceNames_) {
            if (selectionKey(name) == key) matches.push_back(id);
        }
        // Two profiles of one browser have different source ids but the same browser name, so that
        // name alone cannot choose between them.
        if (matches.size() > 1) return std::unexpected(SelectionFailure::ambiguousSource);
        if (matches.empty()) return replacingEntries({});
        wanted = matches.front();
    }
    const std::string folderKey = folderName ? selectionKey(*folderName) : std::string();
    std::vector<Entry> kept;
    for (const Entry& entry : *entries_) {
        if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
        if (wanted && sourceID(entry) != *wanted) continue;
        if (folderName) {
            bool inFolder = false;
            for (std::uint32_t i = 0; i < entry.folderCount && !inFolder; ++i) {
                // Whole names are compared after both sides become selection keys, so "work" finds
                // "Work" but not "Work notes". The first matching folder ends the loop.
                inFolder = selectionKey(this->folderName(entry, i)) == folderKey;
            }
            if (!inFolder) continue;
        }
        // Entries are kept in their old order, which entryForID needs in the new index too. They
        // also keep their numbers, so their ids stay the same.
        kept.push_back(entry);
    }
    return replacingEntries(std::move(kept));
}

// Gives an address only if the row still describes its entry exactly. A row from another revision
// fails in entryForID, and one with a changed title or URL fails the comparison.
std::optional<Url> BrowserBookmarkSearchIndex::currentURL(const SearchResultItem& row) const {
    // Rejected early only when neither the kind nor the id prefix points to a bookmark. Anything
    // else goes on to entryForID, which decides.
    if (row.kind != SearchResultKind::browserBookmark && !row.id.starts_with(idPrefix)) return std::nullopt;
    const Entry* entry = entryForID(row.id);
    if (!entry) return std::nullopt;
    if (!row.url || row.url->text() != urlText(*entry) || row.title != title(*entry)) return std::nullopt;
    return sanitizedBookmarkURL(urlText(*entry));
}

Url BrowserBookmarkSearchIndex::url(const Entry& entry) const {
    // The text passed the sanitising check when the index was built, so it
    // parses again.
    return *Url::parse(urlText(entry));
}

namespace {

}  // namespace

// suggestionResult rebuilds this text and compares it byte for byte with the candidate's, so it
// must depend on nothing but the entry. An entry without folders ends right after the colon.
std::string BrowserBookmarkSearchIndex::semanticDescription(const Entry& entry) const {
    std::string description = std::string(title(entry)) + "；书签文件夹：";
    for (std::uint32_t i = 0; i < entry.folderCount; ++i) {
        if (i) description += " / ";
        description += folderName(entry, i);
    }
    return description;
}

std::expected<std::vector<OnDeviceApplicationCandidate>, BrowserBookmarkCancelled>
BrowserBookmarkSearchIndex::onDeviceCandidates(const CancellationToken& cancellation) const {
    std::vector<OnDeviceApplicationCandidate> candidates;
    candidates.reserve(entries_->size());
    for (const Entry& entry : *entries_) {
        if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
        candidates.push_back({entryID(entry), std::string(title(entry)), url(entry), semanticDescription(entry)});
    }
    return candidates;
}

// The candidate's id, title, URL and description must all equal what this index would produce now;
// otherwise there is no row. The score is fixed, so the assistant decides only which entry is
// suggested, not its rank.
std::optional<SearchResultItem> BrowserBookmarkSearchIndex::suggestionResult(
    const OnDeviceApplicationCandidate& candidate) const {
    const Entry* found = entryForID(candidate.id);
    if (!found) return std::nullopt;
    const Entry& entry = *found;
    if (candidate.title != title(entry) || candidate.url.text() != urlText(entry) ||
        candidate.semanticDescription != semanticDescription(entry)) {
        return std::nullopt;
    }
    SearchResultItem row = resultItem(entry, 440, "书签用途相关 · 端侧建议 · 本机", SearchMatchConfidence::suggestion);
    if (!currentURL(row)) return std::nullopt;
    return row;
}

// Builds the complete row from the entry, so id, title and URL are the ones currentURL later
// compares. The subtitle reads source, host, then folder path, with the folder part left out when
// there are none.
SearchResultItem BrowserBookmarkSearchIndex::resultItem(const Entry& entry, std::int64_t score, std::string reason,
                                                        SearchMatchConfidence confidence) const {
    const Url address = url(entry);
    std::string subtitle = sourceName(entry) + std::string(separator);
    const std::string host = address.host().value_or("");
    // An address without a host shows the general word for a web page instead, so the subtitle has
    // no empty part.
    subtitle += host.empty() ? std::string("网页") : host;
    if (entry.folderCount > 0) {
        subtitle += separator;
        for (std::uint32_t i = 0; i < entry.folderCount; ++i) {
            if (i) subtitle += " / ";
            subtitle += folderName(entry, i);
        }
    }
    std::string scheme = address.scheme();
    // Lower-casing lets "HTTP" match the test below. The parameter is unsigned because tolower is
    // undefined for negative char values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    SearchResultItem row;
    row.id = entryID(entry);
    row.title = std::string(title(entry));
    row.subtitle = std::move(subtitle);
    row.kind = SearchResultKind::browserBookmark;
    row.reason = (scheme == "http" ? std::string("HTTP 未加密 · ") : std::string()) + reason;
    row.url = address;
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
        // Titles that differ in bytes can still collate as equal, so the bytes decide next.
        // Without that step such titles would count as equivalent here although their order is not
        // settled.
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

// Gives the answer sorting would give, from the entry alone. It relies on `rows` being sorted with
// the worst row last, as addToBestThree leaves it.
bool BrowserBookmarkSearchIndex::entersBestThree(const Rows& rows, std::int64_t score, const Entry& entry,
                                                  detail::BookmarkRowOrder& order) const {
    if (rows.size() < 3) return true;
    // A function rather than a string, so the id is built only when score and title leave a tie.
    const auto id = [&] { return entryID(entry); };
    // With equal scores and a known rank for the third row, two numbers settle the order: rank 12
    // enters before rank 15, and equal ranks fall to the id. The third rank is set only by an
    // index that has title ranks, so `titleRanks_` can be read here.
    if (const std::optional<std::uint32_t> third = order.thirdRank(); third && score == rows.back().score) {
        const std::uint32_t rank = (*titleRanks_)[entry.title];
        return rank != *third ? rank < *third : id() < rows.back().id;
    }
    return order.precedes(score, title(entry), table_->titles.filters[entry.title].wellFormed, id,
                          rows.back());
}

std::expected<BrowserBookmarkSearchIndex, BrowserBookmarkCancelled> BrowserBookmarkSearchIndex::rankingTitles(
    const CancellationToken& cancellation) const {
    const detail::BookmarkTexts& texts = table_->titles.texts;
    std::vector<std::string_view> titles;
    titles.reserve(texts.ends.size());
    // Titles are listed in table position order, so ranks[i] belongs to the title at position i.
    // The views point into the table and are used only during this call.
    for (std::size_t i = 0; i < texts.ends.size(); ++i) titles.push_back(texts[i]);
    const std::function<bool()> stop = [&cancellation] { return cancellation.isCancelled(); };
    std::vector<std::uint32_t> ranks = NaturalCollation().ranks(titles, stop);
    // Checked after ranking as well, since a stopped run may leave ranks that are not complete.
    if (cancellation.isCancelled()) return std::unexpected(BrowserBookmarkCancelled{});
    // The copy shares the table, entries and sets; only the ranks are new, and this index stays
    // without them.
    BrowserBookmarkSearchIndex index = *this;
    index.titleRanks_ = std::make_shared<const std::vector<std::uint32_t>>(std::move(ranks));
    return index;
}

// Keeps `rows` sorted and at most three long: the new row makes it four for a moment, and the
// worst is dropped. When the early return is taken the third row has not changed, so the rank held
// by `order` still fits.
void BrowserBookmarkSearchIndex::addToBestThree(Rows& rows, SearchResultItem row, detail::BookmarkRowOrder& order) const {
    // A row scoring below the third of three cannot enter: skip the sort.
    if (rows.size() >= 3 && row.score < rows.back().score) return;
    rows.push_back(std::move(row));
    sortResults(rows);
    if (rows.size() > 3) rows.pop_back();
    // Read after the drop, so the rank is that of the row now in third place. With fewer than
    // three rows none is needed, as entersBestThree accepts everything. A third row whose id is
    // not in this index clears the rank, and the full comparison is used.
    if (rows.size() == 3 && titleRanks_) {
        const Entry* third = entryForID(rows.back().id);
        order.setThirdRank(third ? std::optional<std::uint32_t>((*titleRanks_)[third->title]) : std::nullopt);
    }
}

}  // namespace tavrin
