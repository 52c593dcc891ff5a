/*
 * Keeps each result's selection count and last use in memory, mirrors them to a file, and turns
 * them into score bonuses. Operations that touch the records hop to the executor first; most then
 * call loadNow, which reads the file on its first run only. recordSelection changes one entry and
 * passes the map to saveNow, while applyUsage reads through lookUp. An engaged records_ marks
 * loading as done, and preserveUnreadableFile_ blocks writes.
 */
#include "core/stores/UsageStore.h"

#include "core/async/Hop.h"
#include "core/results/ResultIdPrefix.h"
#include "core/stores/PersistenceKeys.h"
#include "core/stores/RebuiltRow_p.h"
#include "core/stores/StandardResultOrder.h"
#include "core/stores/StoreFile_p.h"

#include <algorithm>

namespace tavrin {
namespace {

// 10k records take about 1.2 MB; anything far larger is not a usage file.
constexpr std::size_t kMaxFileBytes = 64u << 20;

}  // namespace

std::filesystem::path UsageStore::defaultFileURL(const platform::DataFolders& folders) {
    return stores_detail::defaultStoreFile(folders, fileName);
}

// ownExecutor_ is declared before executor_, so the worker exists when its raw pointer is taken;
// the member order matters here.
UsageStore::UsageStore(std::filesystem::path fileURL)
    : fileURL_(std::move(fileURL)), ownExecutor_(std::make_unique<SerialExecutor>("tavrin-usage")),
      executor_(ownExecutor_.get()) {}

UsageStore::UsageStore(std::filesystem::path fileURL, Executor& executor)
    : fileURL_(std::move(fileURL)), executor_(&executor) {}

UsageStore::~UsageStore() {
    if (ownExecutor_) ownExecutor_->shutdown();
}

Task<void> UsageStore::recordSelection(std::string id, TimePoint at) {
    if (id.starts_with(ResultIdPrefix::browserBookmark)) co_return;
    co_await hop(*executor_);
    loadNow();
    const auto candidates = persistenceKeyCandidates(id);
    const std::string& key = candidates.front();
    std::optional<UsageRecord> record;
    if (auto found = records_->find(key); found != records_->end()) record = found->second;
    if (candidates.size() > 1) {
        // The legacy entry's history moves to the current key; when both
        // exist, neither count is dropped.
        if (auto legacy = records_->find(candidates[1]); legacy != records_->end()) {
            record = record ? UsageRecord::merging(*record, legacy->second) : legacy->second;
            records_->erase(legacy);
        }
    }
    UsageRecord updated = record.value_or(UsageRecord{0, at});
    // A first selection goes from 0 to 1; merged counts of 3 and 4 give 8. At the cap, 10000 + 1
    // is cut back to 10000.
    updated.selectionCount = std::min(updated.selectionCount + 1, UsageRecord::maxSelectionCount);
    updated.lastUsedAt = at;
    (*records_)[key] = updated;
    saveNow();
}

Task<std::vector<SearchResultItem>> UsageStore::applyUsage(std::vector<SearchResultItem> rows, TimePoint now) {
    co_await hop(*executor_);
    loadNow();
    for (auto& row : rows) {
        if (!row.isPersonalizable()) continue;
        auto record = lookUp(row.id);
        if (!record) continue;
        stores_detail::rebuildInPlace(row);
        row.score += record->bonus(now);
    }
    co_return sortByScoreKindAndTitle(std::move(rows));
}

Task<std::expected<void, platform::FileError>> UsageStore::clear() {
    co_await hop(*executor_);
    // Emplaced rather than reset: an empty optional would make the next loadNow read the file
    // again, bringing the records back if removal failed.
    records_.emplace();
    auto removed = stores_detail::removeStoreFile(fileURL_);
    // The user asked for the history to go, unreadable part included.
    if (removed) preserveUnreadableFile_ = false;
    co_return removed;
}

Task<void> UsageStore::loadIfNeeded() {
    co_await hop(*executor_);
    loadNow();
}

Task<void> UsageStore::save() {
    co_await hop(*executor_);
    saveNow();
}

Task<std::int64_t> UsageStore::recordCount() {
    co_await hop(*executor_);
    loadNow();
    co_return static_cast<std::int64_t>(records_->size());
}

Task<bool> UsageStore::preservesUnreadableFile() {
    co_await hop(*executor_);
    loadNow();
    co_return preserveUnreadableFile_;
}

void UsageStore::loadNow() {
    if (records_) return;
    // Engaged before reading, so a missing or broken file is tried only once.
    records_.emplace();
    auto bytes = stores_detail::readStoreFile(fileURL_, kMaxFileBytes);
    // A successful read without content leaves nothing to set aside. A failed read goes on with
    // entries unset and is handled like an undecodable file.
    if (bytes && !*bytes) return;
    std::optional<std::vector<std::pair<std::string, UsageRecord>>> entries;
    if (bytes) entries = decodeUsageFile(**bytes);
    if (!entries) {
        preserveUnreadableFile_ = !stores_detail::setAsideBrokenFile(fileURL_);
        return;
    }
    auto migrated = migrateUsageRecords(std::move(*entries));
    records_ = std::move(migrated.records);
    // Has to follow the assignment, because saveNow encodes records_.
    if (migrated.hadUnhashedKeys) saveNow();
}

void UsageStore::saveNow() {
    if (!records_ || preserveUnreadableFile_) return;
    (void)stores_detail::writeStoreFile(fileURL_, encodeUsageFile(*records_));
}

// The first candidate key found wins and nothing is merged, so a second entry for the same result
// adds no bonus until recordSelection joins them.
std::optional<UsageRecord> UsageStore::lookUp(std::string_view id) const {
    const auto candidates = persistenceKeyCandidatesInline(id);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (auto found = records_->find(candidates[i]); found != records_->end()) return found->second;
    }
    return std::nullopt;
}

}  // namespace tavrin
