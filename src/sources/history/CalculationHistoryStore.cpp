/*
 * Keeps the calculation history in memory and has each change written to an encrypted file through
 * HistoryStoreCore. Construction queues the load; recording, clearing and deleting then follow one
 * path: raise stateRevision, change the entries at once, and enqueue the matching persistence call
 * with that revision and its status texts. The list therefore shows a change before the file work
 * has reported back. Switching the history off also clears it.
 */
#include "sources/history/CalculationHistoryStore.h"

#include "core/files/DataFolders.h"
#include "sources/history/HistoryRetention.h"
#include "sources/history/HistoryText.h"

namespace tavrin {
namespace {

using Core = HistoryStoreCore<CalculationHistoryEntry>;

// The general text for a failed load; the constructor's callback can put a more exact one in its
// place.
constexpr std::string_view kLoadFailed = "计算历史无法解密或已经损坏；可使用“全部清除”安全重置。";
// The file is not read without its key; no reset is offered, since nothing
// is known to be wrong with it.
constexpr std::string_view kKeyUnavailable = "计算历史的密钥不可用：%@；历史文件保持不变，解锁或启动系统密钥环后重新启动 Lomantis 即可读取。";
// The file could not be reached, so nothing is known to be wrong with it:
// the path and the reason are said, and no reset is offered.
constexpr std::string_view kFileUnreachable =
    "无法读取计算历史文件 %@（%@）；历史文件保持不变。请检查该文件夹的权限，可以访问后重新启动 Lomantis 即可读取。";
constexpr std::string_view kRecordFailed = "计算历史保存失败；本次结果仍可使用。";
constexpr std::string_view kDeleted = "计算历史已删除。";
constexpr std::string_view kDeleteFailed = "计算历史删除失败；加密副本可能仍保留，请重试。";
constexpr std::string_view kCleared = "计算历史已全部清除。";
constexpr std::string_view kClearFailed = "计算历史清除不完整，请重试。";
// Handed to the core once, in its policy, while the other failure texts go along with the task
// they belong to.
constexpr std::string_view kMaintenanceFailed = "计算历史已载入，但过期数据清理尚未保存；请稍后重试。";
constexpr std::string_view kEnabled = "计算历史已开启。";

std::shared_ptr<CalculationHistoryPersistence> makePersistence(const std::filesystem::path& directory,
                                                                std::shared_ptr<platform::SecretStoring> keychain,
                                                                Executor* executor) {
    EncryptedHistoryFile file(directory / CalculationHistoryStore::fileName, std::move(keychain),
                              std::string(CalculationHistoryStore::keychainAccount));
    // With an executor from the caller the persistence uses that one; otherwise it is constructed
    // from a name.
    if (executor) return std::make_shared<CalculationHistoryPersistence>(std::move(file), *executor);
    return std::make_shared<CalculationHistoryPersistence>(std::move(file), "calc-history");
}

}  // namespace

HistoryTimePoint CalculationHistoryStore::defaultNow() { return std::chrono::system_clock::now(); }

std::filesystem::path CalculationHistoryStore::defaultDirectory() {
    return platform::DataFolders::fromEnvironment().tavrinSupport();
}

// The history counts as enabled when the preference has never been stored. The load is queued
// under the current revision without raising it, so any later change carries a higher number than
// the load.
CalculationHistoryStore::CalculationHistoryStore(Executor& mainExecutor, std::optional<std::filesystem::path> directory,
                                                 platform::Preferences& defaults,
                                                 std::shared_ptr<platform::SecretStoring> keychain, Now now,
                                                 Executor* persistenceExecutor)
    : defaults_(defaults), now_(std::move(now)), isEnabled_(defaults.boolean(enabledKey).value_or(true)),
      core_(std::make_shared<Core>(
          mainExecutor,
          makePersistence(directory.value_or(defaultDirectory()), std::move(keychain), persistenceExecutor),
          Core::Policy{std::string(kMaintenanceFailed), nullptr, nullptr})) {
    const HistoryTimePoint loadDate = now_();
    core_->enqueue([loadDate](CalculationHistoryPersistence& p) { return p.load(loadDate); }, core_->stateRevision,
                   std::nullopt, std::string(kLoadFailed),
                   [file = core_->persistence()->file().fileURL()](const HistoryFailure& failure) {
                       // An unreachable file is tested first, then an unavailable key. The path is
                       // captured by value, so the callback needs nothing from the store.
                       if (auto text = unreachableFileText(kFileUnreachable, failure, file)) return text;
                       return keyUnavailableText(kKeyUnavailable, failure);
                   });
}

void CalculationHistoryStore::recordCalculation(std::string_view query, const CalculationPresentation& presentation,
                                                std::optional<HistoryTimePoint> createdAt) {
    if (!isEnabled_.get()) return;
    // A query that historyQuery turns down ends the call before the revision is raised, leaving
    // list and file as they were.
    auto kept = historyQuery(query);
    if (!kept) return;
    CalculationHistoryEntry entry{Uuid::random(),
                                  std::move(*kept),
                                  historyText(presentation.expression),
                                  historyText(presentation.result),
                                  presentation.kind,
                                  historyDate(createdAt.value_or(now_()))};
    const std::uint64_t revision = ++core_->stateRevision;
    // One reading of the clock serves both the merge in memory and the record in the file, so the
    // two judge by the same moment.
    const HistoryTimePoint now = now_();
    core_->entries.set(mergedHistory(entry, core_->entries.get(), now));
    core_->enqueue([entry, now](CalculationHistoryPersistence& p) { return p.record(entry, now); }, revision,
                   std::nullopt, std::string(kRecordFailed));
}

// Switching on only stores the setting and sets the status; switching off leaves the status to the
// outcome of clearAll.
void CalculationHistoryStore::setEnabled(bool enabled) {
    isEnabled_.set(enabled);
    defaults_.setBoolean(enabledKey, enabled);
    if (!enabled) {
        clearAll();
        return;
    }
    core_->statusMessage.set(std::string(kEnabled));
}

// Runs even when the list in memory is empty, since the file may still hold data, as after a
// failed load, whose message points the user to this very action.
void CalculationHistoryStore::clearAll() {
    const std::uint64_t revision = ++core_->stateRevision;
    core_->entries.set({});
    core_->enqueue([](CalculationHistoryPersistence& p) { return p.clear(); }, revision, std::string(kCleared),
                   std::string(kClearFailed));
}

void CalculationHistoryStore::deleteEntry(const Uuid& id) {
    const auto& current = core_->entries.get();
    // An unknown identifier returns before the revision is raised, so deleting the same entry
    // twice queues one task.
    if (std::none_of(current.begin(), current.end(), [&](const auto& entry) { return entry.id == id; })) return;
    const std::uint64_t revision = ++core_->stateRevision;
    const HistoryTimePoint now = now_();
    core_->entries.mutate([&](auto& list) { std::erase_if(list, [&](const auto& entry) { return entry.id == id; }); });
    core_->enqueue([id, now](CalculationHistoryPersistence& p) { return p.deleteEntry(id, now); }, revision,
                   std::string(kDeleted), std::string(kDeleteFailed));
}

}  // namespace tavrin
