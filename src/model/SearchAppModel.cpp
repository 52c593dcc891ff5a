/*
 * Builds the model in two steps and turns store and system events into repeated searches.
 * Construction picks the web engine and registers the properties; the callbacks are hooked only
 * once a shared_ptr owns the object, and start() later hooks the remaining stores and begins the
 * first refreshes. The reactions adjust the shared state where needed and mostly end in
 * scheduleSearch(true), which skips the typing delay.
 */
#include "model/SearchAppModel.h"

#include "core/async/Spawn.h"
#include "core/results/ResultIdPrefix.h"
#include "model/RowPredicates_p.h"
#include "model/TextPredicates_p.h"

#include <cassert>
#include <stdexcept>
#include <utility>

namespace tavrin {

namespace {
constexpr std::string_view webEngineDefaultsKey = "webSearchEngine";
}

std::shared_ptr<SearchAppModel> SearchAppModel::make(SearchModelEnvironment environment, SearchServices services) {
    // Checked before construction because the constructor already dereferences two of the
    // services.
    if (!services.isComplete()) throw std::logic_error("SearchAppModel needs every service");
    std::shared_ptr<SearchAppModel> model(new SearchAppModel(environment, std::move(services)));
    // Cannot move into the constructor: weak_from_this() is empty until the shared_ptr owns the
    // object, so every callback would silently do nothing.
    model->installChangeCallbacks();
    return model;
}

SearchAppModel::SearchAppModel(SearchModelEnvironment environment, SearchServices services)
    : environment_(environment), services_(std::move(services)) {
    services_.launchAtLoginStore->refresh();
    chooseInitialWebEngine();
    registerProperties();
}

// Observers go with the tokens; running tasks end on their own once they
// find the model gone.
SearchAppModel::~SearchAppModel() = default;

void SearchAppModel::chooseInitialWebEngine() {
    auto storedID = environment_.preferenceDefaults.string(webEngineDefaultsKey);
    std::optional<WebSearchEngine> engine;
    if (storedID) engine = services_.webSearchEngineStore->engine(*storedID);
    // A stored id that the store no longer resolves also ends here; the preference itself is left
    // untouched.
    state_.webEngine.set(engine ? *engine : WebSearchEngine::defaultEngine());
}

void SearchAppModel::installChangeCallbacks() {
    auto weak = weakSelf();
    auto call = [weak](void (SearchAppModel::*member)()) {
        return [weak, member] {
            // The locked pointer keeps the model alive until the member function returns.
            if (auto self = weak.lock()) (self.get()->*member)();
        };
    };
    services_.menuCommandProvider->setOnCommandsUpdated(call(&SearchAppModel::menuCommandsDidChange));
    services_.browserBookmarkLibraryStore->setOnCatalogChange(call(&SearchAppModel::bookmarkCatalogDidChange));
    // The catalog announces on its scan executor; the model hears it on the main one.
    services_.applicationCatalog->setPublicationHandler([weak, main = &environment_.mainExecutor] {
        // The weak pointer is locked only inside the posted closure, so the scan executor never
        // holds what could be the last reference to the model.
        main->post([weak] {
            if (auto self = weak.lock()) self->applicationCatalogDidPublish();
        });
    });
    for (auto notification : {WorkspaceNotification::didLaunchApplication, WorkspaceNotification::didTerminateApplication,
                               WorkspaceNotification::didMount, WorkspaceNotification::didUnmount,
                               WorkspaceNotification::applicationFoldersDidChange}) {
        state_.workspaceObservationTokens.push_back(environment_.workspace.addObserver(
            notification, call(&SearchAppModel::workspaceApplicationsDidChange)));
    }
}

void SearchAppModel::start() {
    auto weak = weakSelf();
    auto call = [weak](void (SearchAppModel::*member)()) {
        return [weak, member] {
            if (auto self = weak.lock()) (self.get()->*member)();
        };
    };
    services_.searchScopeStore->setOnChange(call(&SearchAppModel::searchScopesDidChange));
    services_.websiteShortcutStore->onChange = call(&SearchAppModel::websiteShortcutsDidChange);
    services_.onDeviceSearchAssistantStore->setOnChange(call(&SearchAppModel::onDeviceAssistantStoreDidChange));
    refreshSearchScope(false);
    startStartupRefresh();
}

void SearchAppModel::menuCommandsDidChange() {
    // Leading blanks are trimmed first, so " >copy" counts as a command query too.
    if (model_detail::trimmed(state_.query.get()).starts_with('>')) scheduleSearch(true);
}

void SearchAppModel::bookmarkCatalogDidChange() {
    // All three lists are purged, because a later publication merges from the source lists and
    // would bring back a bookmark row left there.
    for (auto* list : {&state_.results, &state_.localDeterministicResults, &state_.localCloudSemanticResults}) {
        list->mutate([](SearchModelState::Rows& rows) { std::erase_if(rows, model_detail::isBookmarkRow); });
    }
    const auto count = static_cast<std::int64_t>(state_.results.get().size());
    // Only the upper bound is enforced: with five rows, two of them bookmarks, selection 4 becomes
    // 2. An empty list gives 0, not -1.
    const std::int64_t lastValid = count == 0 ? 0 : count - 1;
    if (state_.selectedIndex.get() > lastValid) state_.selectedIndex.set(lastValid);
    if (state_.mode.get() == SearchMode::local && !state_.query.get().empty()) scheduleSearch(true);
}

void SearchAppModel::workspaceApplicationsDidChange() {
    // Holds the model until the catalog has forgotten its list.
    auto self = shared_from_this();
    spawn(*services_.applicationCatalogExecutor, [self]() -> Task<> {
        self->services_.applicationCatalog->invalidateCache();
        co_return;
    });
}

void SearchAppModel::applicationCatalogDidPublish() {
    if (state_.mode.get() == SearchMode::local && !state_.query.get().empty()) scheduleSearch(true);
}

void SearchAppModel::persistenceKeyDidArrive() {
    workspaceApplicationsDidChange();
    if (!state_.query.get().empty()) scheduleSearch(true);
}

void SearchAppModel::websiteShortcutsDidChange() {
    if (!state_.query.get().empty()) scheduleSearch(true);
}

void SearchAppModel::setWebEngine(WebSearchEngine engine) {
    state_.webEngine.set(std::move(engine));
    // The id is read back from the state because engine has been moved from.
    environment_.preferenceDefaults.setString(webEngineDefaultsKey, state_.webEngine.get().id);
    if (state_.mode.get() == SearchMode::web) scheduleSearch(true);
}

void SearchAppModel::resetWebEnginePreference() {
    setWebEngine(WebSearchEngine::defaultEngine());
    // Must follow setWebEngine, which stores the default's id; in the reverse order the key would
    // remain and pin that engine at the next launch.
    environment_.preferenceDefaults.remove(webEngineDefaultsKey);
    notify("网页搜索引擎偏好已恢复为系统语言推荐值");
}

}  // namespace tavrin
