#pragma once
// The Shortcuts page: the snippet and website shortcut editors with their
// rows, their deletions (confirmed by the page), menu commands' access and
// the aliases of the palette's current results. Follows the snippet and
// website shortcut stores, the alias store and the palette's results.
// Leaving the page starts the editors over. Main thread only.

#include "settings/SettingsPageModel.h"

#include <memory>

namespace tavrin {
class SearchAppModel;
}

namespace tavrin::settings {

class SnippetEditor;
class WebsiteShortcutEditor;

class ShortcutsPageModel final : public SettingsPageModel {
    Q_OBJECT
public:
    ShortcutsPageModel(AppLocalization& localization, SearchAppModel& model);
    ~ShortcutsPageModel() override;

    void hidden() override;

    Q_INVOKABLE void openAccessibilitySettings();
    Q_INVOKABLE void setSnippetField(const QString& field, const QString& text);
    Q_INVOKABLE void saveSnippet();
    Q_INVOKABLE void clearSnippetEditor();
    Q_INVOKABLE void editSnippet(const QString& id);
    Q_INVOKABLE void requestSnippetDeletion(const QString& id);
    Q_INVOKABLE void deletePendingSnippet();
    Q_INVOKABLE void setShortcutField(const QString& field, const QString& text);
    Q_INVOKABLE void saveWebsiteShortcut();
    Q_INVOKABLE void clearShortcutEditor();
    Q_INVOKABLE void editWebsiteShortcut(const QString& id);
    Q_INVOKABLE void requestShortcutDeletion(const QString& id);
    Q_INVOKABLE void deletePendingShortcut();
    Q_INVOKABLE void cancelPendingDeletions();
    Q_INVOKABLE void editResultAliases(const QString& id);
    Q_INVOKABLE void clearResultAliases(const QString& id);

private:
    nlohmann::json build() override;

    SearchAppModel& model_;
    std::unique_ptr<SnippetEditor> snippetEditor_;
    std::unique_ptr<WebsiteShortcutEditor> shortcutEditor_;
};

}  // namespace tavrin::settings
