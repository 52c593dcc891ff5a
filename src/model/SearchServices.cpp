/*
 * Decides whether a service bundle is filled well enough for use: the activation part answers for
 * itself first, then the listed pointers and the intent provider factory must all be set.
 */
#include "model/SearchServices.h"

namespace tavrin {

bool SearchServices::isComplete() const {
    if (!activation.isComplete()) return false;
    // The draft client, save chooser, alias prompt and openers are not tested, so a bundle without
    // them passes. A new required member must be added here by hand.
    return systemSettingsCatalog && standardDirectoryProvider && cloudSemanticClient && bookmarkLookupClient &&
           applicationCatalog && applicationCatalogExecutor && spotlight && contentSearch && diagnosticService &&
           directoryNameIndex && directoryWatcher && aiClient && onDeviceSearchAssistant && menuCommandProvider &&
           aiConfigurationStore && searchScopeStore && websiteShortcutStore && browserBookmarkLibraryStore &&
           bookmarkLookupExecutor &&
           hotKeySettingsStore && screenshotHotKeySettingsStore && aliasStore && userApplicationPurposeStore &&
           usageStore && pinnedResultStore && localSearchHistoryStore && webSearchEngineStore && snippetStore &&
           snippetInsertionCoordinator && calculationHistoryStore && onDeviceSearchAssistantStore &&
           launchAtLoginStore && makeIntentProvider;
}

}  // namespace tavrin
