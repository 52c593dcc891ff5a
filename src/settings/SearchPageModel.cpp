/*
 * Presents the scope store's two folder lists, its recently-used switch and its status line as one
 * JSON view. The page keeps no copy of the settings: the invokable methods forward to the store,
 * and its observables trigger the rebuild.
 */
#include "settings/SearchPageModel.h"

#include "core/i18n/AppLocalization.h"
#include "settings/SettingsPages.h"
#include "sources/files/SearchScopeStore.h"

namespace tavrin::settings {

namespace {

nlohmann::json scopeFolderRows(const std::vector<ScopedFolder>& folders, bool excluded) {
    nlohmann::json rows = nlohmann::json::array();
    for (const ScopedFolder& folder : folders) {
        // Only included folders are resolved; for an excluded one the test stops early and stale
        // stays false, so it is never marked here as needing reauthorization. The row is built
        // from the fallback path, so a folder that no longer resolves still has a path to show.
        const bool stale = !excluded && !SearchScopeStore::resolvedURL(folder);
        const FolderRow row = folderRow(folder.id.toString(), folder.fallbackPath, excluded, stale);
        rows.push_back({{"id", row.id},
                        {"name", row.name},
                        {"path", row.path},
                        {"excluded", row.excluded},
                        {"needsReauthorization", row.needsReauthorization}});
    }
    return rows;
}

}  // namespace

SearchPageModel::SearchPageModel(AppLocalization& localization, SearchScopeStore& scopes)
    : SettingsPageModel(localization), scopes_(scopes) {
    refreshOn(scopes_.includedFolders);
    refreshOn(scopes_.excludedFolders);
    refreshOn(scopes_.statusMessage);
    refreshOn(scopes_.includeRecentlyUsedItemsObservable());
    refresh();
}

nlohmann::json SearchPageModel::build() {
    return {{"included", scopeFolderRows(scopes_.includedFolders.get(), false)},
            {"excluded", scopeFolderRows(scopes_.excludedFolders.get(), true)},
            {"recentlyUsed", scopes_.includeRecentlyUsedItems()},
            {"status", composed(scopes_.statusMessage.get())}};
}

void SearchPageModel::setIncludeRecentlyUsedItems(bool include) { scopes_.setIncludeRecentlyUsedItems(include); }

void SearchPageModel::chooseFolder(bool excluded) { scopes_.chooseFolder(excluded); }

void SearchPageModel::removeFolder(const QString& id, bool excluded) {
    // The flag picks the list to remove from; an id that does not parse changes nothing.
    if (auto uuid = Uuid::fromString(id.toStdString())) scopes_.remove(*uuid, excluded);
}

}  // namespace tavrin::settings
