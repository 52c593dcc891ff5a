#include "core/stores/PinnedResultStore.h"

#include "core/results/ResultIdPrefix.h"
#include "core/stores/PersistenceKeys.h"
#include "core/stores/RebuiltRow_p.h"
#include "core/stores/StandardResultOrder.h"
#include "core/stores/StoreFile_p.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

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
    for (auto& row : rows) {
        if (!row.isPersonalizable() || !isPinned(row.id)) continue;
        stores_detail::rebuildInPlace(row);
        row.reason += pinnedReasonSuffix;
        row.score += pinnedScoreBonus;
        row.isPinned = true;
    }
    return sortByScoreKindAndTitle(std::move(rows));
}

}  // namespace tavrin
