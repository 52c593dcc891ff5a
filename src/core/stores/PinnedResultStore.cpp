#include "core/stores/PinnedResultStore.h"

#include "core/results/ResultIdPrefix.h"
#include "core/stores/PersistenceKeys.h"
#include "core/stores/RebuiltRow_p.h"
#include "core/stores/StandardResultOrder.h"
#include "core/stores/StoreFile_p.h"
#include "core/text/NaturalOrder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cassert>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace tavrin {
namespace {

// A pin file holds a few hundred keys at most; anything far larger is not ours.
constexpr std::size_t kMaxFileBytes = 16u << 20;

std::optional<std::vector<std::string>> decodePins(const Bytes& bytes) {
    auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<std::string> pins;
    pins.reserve(json.size());
    for (const auto& element : json) {
        if (!element.is_string()) return std::nullopt;
        pins.push_back(element.get<std::string>());
    }
    return pins;
}

bool containsAny(const std::set<std::string>& pins, const std::vector<std::string>& keys) {
    return std::ranges::any_of(keys, [&pins](const std::string& key) { return pins.contains(key); });
}

// The pinned keys, viewed, for testing many rows in a row: each test copies
// nothing.
class PinnedKeys {
public:
    explicit PinnedKeys(const std::set<std::string>& pins) : keys_(pins.begin(), pins.end()) {}
    bool pin(std::string_view id) const {
        const auto candidates = persistenceKeyCandidatesInline(id);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (keys_.contains(candidates[i])) return true;
        }
        return false;
    }

private:
    std::unordered_set<std::string_view> keys_;
};

// Turns a personalizable pinned row into its pinned copy; true when it did.
bool pinInPlace(SearchResultItem& row, const PinnedKeys& pins) {
    if (!row.isPersonalizable() || !pins.pin(row.id)) return false;
    stores_detail::rebuildInPlace(row);
    row.reason += PinnedResultStore::pinnedReasonSuffix;
    row.score += PinnedResultStore::pinnedScoreBonus;
    row.isPinned = true;
    return true;
}

}  // namespace

std::filesystem::path PinnedResultStore::defaultFileURL(const platform::DataFolders& folders) {
    return stores_detail::defaultStoreFile(folders, fileName);
}

PinnedResultStore::PinnedResultStore(std::filesystem::path fileURL) : fileURL_(std::move(fileURL)) { load(); }

void PinnedResultStore::load() {
    auto bytes = stores_detail::readStoreFile(fileURL_, kMaxFileBytes);
    if (bytes && !*bytes) return;
    std::optional<std::vector<std::string>> stored;
    if (bytes) stored = decodePins(**bytes);
    if (!stored) {
        preserveUnreadableFile_ = !stores_detail::setAsideBrokenFile(fileURL_);
        return;
    }
    std::set<std::string> pins;
    bool foundClearIdentifier = false;
    for (const auto& entry : *stored) {
        if (entry.empty()) continue;
        foundClearIdentifier = foundClearIdentifier || !isHashedPersistenceKey(entry);
        pins.insert(hashedPersistenceKey(entry));
    }
    pinnedIDs.set(std::move(pins));
    if (foundClearIdentifier) save();
}

void PinnedResultStore::save() {
    if (preserveUnreadableFile_) return;
    const nlohmann::json array(pinnedIDs.get());
    // Keys are ASCII, so encoding cannot fail; a failed write keeps the
    // change in memory until the next one succeeds.
    (void)stores_detail::writeStoreFile(fileURL_, bytesOf(array.dump()));
}

void PinnedResultStore::togglePin(std::string_view id) {
    if (id.empty() || id.starts_with(ResultIdPrefix::browserBookmark)) return;
    const auto candidates = persistenceKeyCandidates(id);
    pinnedIDs.mutate([&candidates](std::set<std::string>& pins) {
        if (containsAny(pins, candidates)) {
            for (const auto& key : candidates) pins.erase(key);
        } else {
            pins.insert(candidates.front());
        }
    });
    save();
}

bool PinnedResultStore::isPinned(std::string_view id) const {
    return containsAny(pinnedIDs.get(), persistenceKeyCandidates(id));
}

std::expected<void, platform::FileError> PinnedResultStore::clear() {
    pinnedIDs.set({});
    auto removed = stores_detail::removeStoreFile(fileURL_);
    // The user asked for the file to go; whatever could not be read in it
    // was theirs to discard.
    if (removed) preserveUnreadableFile_ = false;
    return removed;
}

std::vector<SearchResultItem> PinnedResultStore::applyPins(std::vector<SearchResultItem> rows) const {
    if (!pinnedIDs.get().empty()) {
        const PinnedKeys pins(pinnedIDs.get());
        for (auto& row : rows) pinInPlace(row, pins);
    }
    return sortByScoreKindAndTitle(std::move(rows));
}

std::vector<SearchResultItem> PinnedResultStore::applyPinsToOrderedRows(std::vector<SearchResultItem> rows) const {
    assert(std::ranges::is_sorted(rows, precedesInStandardOrder) && "rows must come in the standard result order");
    if (pinnedIDs.get().empty()) return rows;
    const PinnedKeys pins(pinnedIDs.get());
    std::vector<std::size_t> pinned;
    std::vector<std::size_t> others;
    others.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) (pinInPlace(rows[i], pins) ? pinned : others).push_back(i);
    if (pinned.empty()) return rows;

    // The other rows did not change, so they stay in order among themselves;
    // a stable sort of the whole list differs from them only by where the
    // raised rows go. Sorting the few pinned rows and merging the two runs,
    // with the incoming position deciding between rows the standard order
    // leaves tied, gives exactly that sort.
    const auto before = [&rows](std::size_t a, std::size_t b) {
        if (precedesByScoreAndKind(rows[a], rows[b])) return true;
        if (precedesByScoreAndKind(rows[b], rows[a])) return false;
        if (const auto byTitle = localizedStandardCompare(rows[a].title, rows[b].title); byTitle != 0) return byTitle < 0;
        return a < b;
    };
    std::ranges::sort(pinned, before);
    std::vector<std::size_t> order;
    order.reserve(rows.size());
    std::ranges::merge(others, pinned, std::back_inserter(order), before);
    return stores_detail::rearranged(std::move(rows), std::move(order));
}

}  // namespace tavrin
