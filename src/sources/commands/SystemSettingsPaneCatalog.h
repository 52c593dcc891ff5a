#pragma once
// The settings-pane catalog: a fixed table of 42 panes, one per
// CloudSystemSettingID case and in its order, of which only the panes that
// this desktop has a settings panel for are offered.
//
// Panels. The set of installed pane identifiers comes from the function
// given at construction (the desktop's settings panels, scanned from its
// desktop entries; a fixed set in tests). It is asked once, on first use;
// the resulting panel list is kept for the life of the catalog, also when
// it is empty. Each offered panel's aliases are the table's, the title
// followed by "设置", and the title without white space when that differs,
// without duplicates, sorted by plain byte comparison.
//
// Search. The query is cleaned: trailing punctuation goes; the first of the
// leading phrases ("打开系统设置里的" ... "查看") it starts with is removed when
// the text is longer than it, then the first trailing phrase ("这个系统设置"
// ... "设置") likewise; a text that is only a generic word ("设置",
// "settings", ...) before or after that searches nothing. Each panel is matched by title and by
// each alias with the shared matcher (exact ... typo); an alias counts 20
// less and wins only when it beats the title. A row scores the match + 60.
//
// Rows: id "system-setting:" + pane id, url "lomantis-settings:" + pane id,
// kind systemSetting, no action. Opening them is the workspace's
// `openSystemSettingsPane`.
//
// Thread: every operation hops onto the executor given at construction; the
// installed-panel function runs there and may block on the disk.

#include "core/async/Executor.h"
#include "core/url/Url.h"
#include "sources/commands/SystemSettingsCatalog.h"
#include "sources/commands/SystemSettingsPanel.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tavrin {

class SystemSettingsPaneCatalog final : public SystemSettingsCatalog {
public:
    using InstalledPanels = std::function<std::set<std::string>()>;

    static constexpr std::string_view paneURLScheme = "lomantis-settings";

    SystemSettingsPaneCatalog(Executor& executor, InstalledPanels installedPanelIdentifiers);

    Task<std::vector<SearchResultItem>> search(std::string query, std::size_t limit) override;
    Task<std::vector<SearchResultItem>> recommendedResults(std::vector<CloudSystemSettingID> ids,
                                                           std::size_t limit) override;
    Task<std::size_t> loadPanels() override;

    // The panels offered on this desktop, in table order.
    Task<std::vector<SystemSettingsPanel>> panels();

    // The whole table: every pane with its own aliases.
    static const std::vector<SystemSettingsPanel>& descriptors();
    // The query as the search matches it (see above).
    static std::string cleanedQuery(std::string_view query);
    // "lomantis-settings:" + id.
    static std::optional<Url> paneURL(std::string_view paneIdentifier);

private:
    const std::vector<SystemSettingsPanel>& cachedPanels();

    Executor& executor_;
    InstalledPanels installedPanelIdentifiers_;
    std::optional<std::vector<SystemSettingsPanel>> cachedPanels_;
};

}  // namespace tavrin
