#pragma once
// The Search page: recently used items as a source, the added folders and
// the folders never searched, with the scope store's status line. Follows
// the scope store only. Main thread only.

#include "settings/SettingsPageModel.h"

namespace tavrin {
class SearchScopeStore;
}

namespace tavrin::settings {

class SearchPageModel final : public SettingsPageModel {
    Q_OBJECT
public:
    SearchPageModel(AppLocalization& localization, SearchScopeStore& scopes);

    Q_INVOKABLE void setIncludeRecentlyUsedItems(bool include);
    Q_INVOKABLE void chooseFolder(bool excluded);
    Q_INVOKABLE void removeFolder(const QString& id, bool excluded);

private:
    nlohmann::json build() override;

    SearchScopeStore& scopes_;
};

}  // namespace tavrin::settings
