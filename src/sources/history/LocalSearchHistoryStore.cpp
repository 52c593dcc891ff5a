/*
 * Keeps the local search history in step between the published list and the encrypted file. A
 * user's change raises the revision, alters the list at once and queues the same change for the
 * persistence object; the core later publishes the outcome if no newer change came in between. The
 * constructor queues the load, so it runs ahead of the user's changes. The policy built here holds
 * the queue while a given-up keyring call is still running.
 */
#include "sources/history/LocalSearchHistoryStore.h"

#include "core/async/OneShot.h"
#include "core/text/WhitespaceTrimming.h"
#include "sources/history/CalculationHistoryStore.h"
#include "sources/history/HistoryRetention.h"
#include "sources/history/HistoryText.h"

namespace tavrin {
namespace {

using Core = HistoryStoreCore<LocalSearchHistoryEntry>;

constexpr std::string_view kLoadFailed = "本机搜索历史无法解密或已经损坏；可使用“全部清除”安全重置。";
// The file is not read without its key; no reset is offered, since nothing
// is known to be wrong with it.
constexpr std::string_view kKeyUnavailable = "本机搜索历史的密钥不可用：%@；历史文件保持不变，解锁或启动系统密钥环后重新启动 Lomantis 即可读取。";
// The file could not be reached, so nothing is known to be wrong with it:
// the path and the reason are said, and no reset is offered.
constexpr std::string_view kFileUnreachable =
    "无法读取本机搜索历史文件 %@（%@）；历史文件保持不变。请检查该文件夹的权限，可以访问后重新启动 Lomantis 即可读取。";
constexpr std::string_view kRecordFailed = "本机搜索历史保存失败；本次查询未写入普通日志。";
constexpr std::string_view kDeleteFailed = "本机搜索历史删除失败；加密副本可能仍保留，请重试。";
constexpr std::string_view kCleared = "本机搜索历史已全部清除。";
constexpr std::string_view kClearFailed = "本机搜索历史清除不完整，请重试。";
constexpr std::string_view kMaintenanceFailed = "本机搜索历史已载入，但过期数据清理尚未保存；请稍后重试。";
// The 2 seconds are fixed text that matches defaultTimeout; change the two together.
constexpr std::string_view kKeychainStuck = "系统密钥读取超过 2 秒；本机搜索仍可使用，待系统操作结束后请重试。";
constexpr std::string_view kEnabled = "本机名称搜索历史已开启。";
constexpr std::string_view kDisabled = "已停止记录新的本机搜索；现有历史仍可查看或清除。";

// Resumes the calling task once the bounded store has no call running.
Task<void> untilIdle(std::shared_ptr<BoundedSecretStore> keychain) {
    // The one-shot turns the whenIdle callback into something a task can await. The callback holds
    // its own copy of the resuming end, while this task keeps the waiting end.
    auto gate = makeOneShot<void>();
    OneShot<void> idle = std::move(gate.first);
    keychain->whenIdle([idle] { idle.resume(); });
    (void)co_await gate.second.wait();
}

Core::Policy keychainPolicy(std::shared_ptr<BoundedSecretStore> keychain) {
    Core::Policy policy;
    policy.maintenanceMessage = std::string(kMaintenanceFailed);
    policy.failureOverride = [](const HistoryFailure& failure) -> std::optional<std::string> {
        if (isBoundedSecretStoreFailure(failure)) return std::string(kKeychainStuck);
        return std::nullopt;
    };
    // The next operation must not start while the given-up keyring call is
    // still running: it would only be refused as busy again.
    policy.afterFailure = [keychain](const HistoryFailure& failure) -> Task<void> {
        // Other failures get a task that ends at once, so the queue moves on without waiting for
        // the keyring.
        if (!isBoundedSecretStoreFailure(failure)) return []() -> Task<void> { co_return; }();
        return untilIdle(keychain);
    };
    return policy;
}

std::shared_ptr<LocalSearchHistoryPersistence> makePersistence(const std::filesystem::path& directory,
                                                                std::shared_ptr<platform::SecretStoring> keychain,
                                                                Executor* executor) {
    EncryptedHistoryFile file(directory / LocalSearchHistoryStore::fileName, std::move(keychain),
                              std::string(LocalSearchHistoryStore::keychainAccount));
    if (executor) return std::make_shared<LocalSearchHistoryPersistence>(std::move(file), *executor);
    return std::make_shared<LocalSearchHistoryPersistence>(std::move(file), "search-history");
}

}  // namespace

// keychain_ must stay declared before core_: members are initialised in declaration order, and
// both the persistence object and the policy take the bounded store from keychain_. The policy
// therefore waits on the very store whose calls can time out.
LocalSearchHistoryStore::LocalSearchHistoryStore(Executor& mainExecutor, std::optional<std::filesystem::path> directory,
                                                 platform::Preferences& defaults,
                                                 std::shared_ptr<platform::SecretStoring> keychain, Now now,
                                                 std::chrono::duration<double> timeout, Executor* persistenceExecutor)
    : defaults_(defaults), now_(std::move(now)), isEnabled_(defaults.boolean(enabledDefaultsKey).value_or(false)),
      keychain_(std::make_shared<BoundedSecretStore>(std::move(keychain), timeout)),
      core_(std::make_shared<Core>(
          mainExecutor,
          makePersistence(directory.value_or(CalculationHistoryStore::defaultDirectory()), keychain_,
                          persistenceExecutor),
          keychainPolicy(keychain_))) {
    const HistoryTimePoint loadDate = now_();
    // The load carries revision 0. If the user records a query before it ends, the revision
    // becomes 1, the load's entries are not published, and the list is next replaced by the
    // outcome of the record operation.
    core_->enqueue([loadDate](LocalSearchHistoryPersistence& p) { return p.load(loadDate); }, core_->stateRevision,
                   std::nullopt, std::string(kLoadFailed),
                   [file = core_->persistence()->file().fileURL()](const HistoryFailure& failure) {
                       // The first text found wins: unreachable file, then unavailable key, then
                       // the policy's keyring sentence, and last kLoadFailed, which is the one
                       // that offers a reset.
                       if (auto text = unreachableFileText(kFileUnreachable, failure, file)) return text;
                       return keyUnavailableText(kKeyUnavailable, failure);
                   });
}

// Does not look at the switch, which recordQuery checks itself; recordQuery in turn knows nothing
// of mode or calculation line, so its caller has to ask here first.
bool LocalSearchHistoryStore::shouldRecord(SearchMode mode, std::string_view query, bool showsCalculation) {
    return mode == SearchMode::local && !showsCalculation && !trimmingWhitespaceAndNewlines(query).empty();
}

void LocalSearchHistoryStore::recordQuery(std::string_view query, std::optional<HistoryTimePoint> createdAt) {
    if (!isEnabled_.get()) return;
    auto kept = historyQuery(query);
    if (!kept) return;
    LocalSearchHistoryEntry entry{Uuid::random(), std::move(*kept), historyDate(createdAt.value_or(now_()))};
    // Retention is measured against this time and not against createdAt: an entry dated later than
    // now, or before the cut-off, is dropped by mergedHistory straight away.
    const HistoryTimePoint now = now_();
    const std::uint64_t revision = ++core_->stateRevision;
    core_->entries.set(mergedHistory(entry, core_->entries.get(), now));
    // The list and the persistence call get the same entry, id included, so a later deleteEntry
    // names the same one in both.
    core_->enqueue([entry, now](LocalSearchHistoryPersistence& p) { return p.record(entry, now); }, revision,
                   std::nullopt, std::string(kRecordFailed));
}

// Leaves stateRevision alone, since the list does not change; operations already queued can still
// publish their outcome.
void LocalSearchHistoryStore::setEnabled(bool enabled) {
    isEnabled_.set(enabled);
    defaults_.setBoolean(enabledDefaultsKey, enabled);
    core_->statusMessage.set(std::string(enabled ? kEnabled : kDisabled));
}

void LocalSearchHistoryStore::clearAll() {
    // There is no early return for an empty list, because the list is also empty while the load is
    // pending or after it failed, when a file may still exist. Raising the revision keeps a
    // pending load from bringing the old entries back.
    const std::uint64_t revision = ++core_->stateRevision;
    core_->entries.set({});
    core_->enqueue([](LocalSearchHistoryPersistence& p) { return p.clear(); }, revision, std::string(kCleared),
                   std::string(kClearFailed));
}

void LocalSearchHistoryStore::deleteEntry(const Uuid& id) {
    const auto& current = core_->entries.get();
    // Must come before the revision is raised: an unknown id would otherwise make a pending
    // outcome stale. While the first load runs on an empty list, for instance, a delete returns
    // here and the loaded entries still appear.
    if (std::none_of(current.begin(), current.end(), [&](const auto& entry) { return entry.id == id; })) return;
    const std::uint64_t revision = ++core_->stateRevision;
    const HistoryTimePoint now = now_();
    // The reference taken above points into the list being changed here, so it is not used after
    // this step.
    core_->entries.mutate([&](auto& list) { std::erase_if(list, [&](const auto& entry) { return entry.id == id; }); });
    core_->enqueue([id, now](LocalSearchHistoryPersistence& p) { return p.deleteEntry(id, now); }, revision,
                   std::nullopt, std::string(kDeleteFailed));
}

}  // namespace tavrin
