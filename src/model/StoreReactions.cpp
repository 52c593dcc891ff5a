// Keeping background state in step with the user's settings: the own
// directory index of the chosen folders and, once the palette has drawn its
// first frame, of the default locations (with the watcher that keeps it
// fresh), the on-device assistant, and the warm caches of the catalogs.
//
// The watcher reports the paths that changed; the index reads those entries
// again (a full rescan only when it cannot say what changed). A change
// below one of the program's own data or configuration folders (usage,
// pins, histories, the vault, user defaults) is not even looked at, or
// every write of ours would touch the index of a chosen folder that holds
// them (a chosen home folder does).

#include "model/SearchAppModel.h"

#include "core/async/Spawn.h"
#include "model/LocalRetrievalLookups_p.h"
#include "sources/files/StandardizedPath.h"

#include <algorithm>
#include <utility>

namespace tavrin {

namespace {

constexpr std::string_view truncatedScanNotice =
    "自选位置项目超过本机清单上限 250000 项；深层项目可能暂时未显示，请缩小搜索范围。";

// True when some changed path lies outside the program's own folders (an
// empty report, where the watcher could not say what changed, counts).
bool concernsUserFiles(const std::vector<std::string>& changedPaths, const std::vector<std::string>& ownFolders) {
    if (changedPaths.empty()) return true;
    std::vector<std::string> own;
    for (const auto& folder : ownFolders) own.push_back(standardizedPath(folder));
    return std::any_of(changedPaths.begin(), changedPaths.end(), [&](const std::string& changed) {
        const std::string path = standardizedPath(changed);
        return std::none_of(own.begin(), own.end(), [&](const std::string& folder) { return isPathWithin(path, folder); });
    });
}

}  // namespace

std::vector<Url> SearchAppModel::directoryIndexRoots() const {
    std::vector<Url> candidates;
    if (indexesDefaultLocations_) candidates = services_.standardDirectoryProvider->defaultSearchLocations();
    for (auto& url : services_.searchScopeStore->includedURLs()) candidates.push_back(std::move(url));
    // A folder inside another root would be listed twice.
    std::vector<std::pair<Url, std::string>> kept;
    for (auto& url : candidates) {
        const auto path = standardizedFilePath(url);
        if (!path) continue;
        const auto within = [&](const std::string& a, const std::string& b) { return isPathWithin(a, b); };
        if (std::any_of(kept.begin(), kept.end(), [&](const auto& root) { return within(*path, root.second); })) continue;
        std::erase_if(kept, [&](const auto& root) { return within(root.second, *path); });
        kept.emplace_back(std::move(url), *path);
    }
    std::vector<Url> roots;
    for (auto& root : kept) roots.push_back(std::move(root.first));
    return roots;
}

void SearchAppModel::indexDefaultLocations() {
    if (std::exchange(indexesDefaultLocations_, true)) return;
    refreshSearchScope(false);
}

void SearchAppModel::refreshSearchScope(bool forceRescan) {
    auto roots = directoryIndexRoots();
    auto excluded = services_.searchScopeStore->excludedPaths();
    auto weak = weakSelf();
    spawn(environment_.mainExecutor, [weak, forceRescan, roots = std::move(roots),
                                      excluded = std::move(excluded)]() -> Task<> {
        auto self = weak.lock();
        if (!self) co_return;
        co_await self->runScopeRefresh(forceRescan, roots, excluded);
    });
}

Task<void> SearchAppModel::runScopeRefresh(bool forceRescan, std::vector<Url> roots, std::vector<std::string> excludedPaths) {
    DirectoryNameIndex& index = *services_.directoryNameIndex;
    if (forceRescan) co_await index.invalidate();
    co_await index.configureRoots(roots, excludedPaths);
    co_await index.prepareIfNeeded();
    if (!forceRescan) {
        std::vector<std::string> paths;
        for (const auto& root : roots) {
            if (auto path = standardizedFilePath(root)) paths.push_back(*path);
        }
        auto weak = weakSelf();
        Executor* main = &environment_.mainExecutor;
        services_.directoryWatcher->watch(std::move(paths), [weak, main](std::vector<std::string> changed) {
            auto self = weak.lock();
            if (!self || !concernsUserFiles(changed, self->services_.ownDataFolders)) return;
            spawn(*main, [weak, changed = std::move(changed)]() mutable -> Task<> {
                if (auto model = weak.lock()) co_await model->applyDirectoryChanges(std::move(changed));
            });
        });
    }
    // Only a folder the user chose is worth the notice: past the limit, the
    // default locations are still searched through the desktop's indexer.
    const bool truncated = co_await index.scanWasTruncated();
    if (truncated && !services_.searchScopeStore->includedURLs().empty()) {
        showNotice(localization().localized(truncatedScanNotice));
    }
    if (!state_.query.get().empty()) scheduleSearch(true);
}

Task<void> SearchAppModel::applyDirectoryChanges(std::vector<std::string> changedPaths) {
    // Only the reported entries are read again; an unknown change (an empty
    // report), or one the index cannot patch, rescans every folder.
    bool applied = false;
    if (!changedPaths.empty()) applied = co_await services_.directoryNameIndex->applyChanges(std::move(changedPaths));
    if (!applied) {
        refreshSearchScope(true);
        co_return;
    }
    if (!state_.query.get().empty()) scheduleSearch(true);
}

void SearchAppModel::searchScopesDidChange() { refreshSearchScope(false); }

void SearchAppModel::onDeviceAssistantStoreDidChange() {
    state_.onDeviceSearchTask.get().cancel();
    state_.onDeviceWarmupTask.get().cancel();
    state_.isOnDeviceAssistantSearching.set(false);
    // Holds the model until the assistant is unloaded and the query re-run.
    auto self = shared_from_this();
    spawn(environment_.mainExecutor, [self]() -> Task<> {
        co_await self->services_.onDeviceSearchAssistant->unload();
        if (self->services_.onDeviceSearchAssistantStore->isEnabled()) self->startOnDeviceWarmUp();
        if (!self->state_.query.get().empty()) self->scheduleSearch(true);
    });
}

void SearchAppModel::startStartupRefresh() {
    auto self = shared_from_this();
    spawn(environment_.mainExecutor, [self]() -> Task<> { co_await self->runStartupRefresh(); });
}

Task<void> SearchAppModel::runStartupRefresh() {
    ApplicationCatalog* catalog = services_.applicationCatalog.get();
    auto applications = model_detail::ChildLookup::start(environment_.mainExecutor, [this, catalog]() -> Task<model_detail::Rows> {
        std::function<bool()> scan = [catalog] {
            catalog->scanApplications();
            return true;
        };
        co_await model_detail::onExecutor<bool>(*services_.applicationCatalogExecutor, std::move(scan));
        co_return model_detail::Rows{};
    });
    auto panes = model_detail::ChildLookup::start(environment_.mainExecutor, [this]() -> Task<model_detail::Rows> {
        co_await services_.systemSettingsCatalog->loadPanels();
        co_return model_detail::Rows{};
    });
    co_await applications.answer();
    co_await panes.answer();
    const auto count = co_await services_.usageStore->recordCount();
    state_.usageRecordCount.set(count);
    startOnDeviceWarmUp();
}

}  // namespace tavrin
