// Activating one row. Rows that describe something which may have changed
// since the search (a standard folder, a bookmark, a web search derived from
// the query) are checked again first; a stale row is reported, never opened.
// Everything else opens through the desktop. Use is recorded only once the
// target really opened, so a failed open leaves no trace in the history or
// the usage learning, shows why, and keeps the panel.

#include "model/SearchAppModel.h"

#include "core/results/ResultIdPrefix.h"

#include "core/async/Spawn.h"
#include "model/TextPredicates_p.h"
#include "sources/commands/SystemSettingsPaneCatalog.h"
#include "sources/commands/WorkspaceOperations.h"
#include "sources/web/NaturalLanguageWebSearch.h"
#include "sources/web/WebsiteShortcut.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tavrin {

namespace {

bool holdsRow(const std::vector<SearchResultItem>& rows, const SearchResultItem& row, bool compareURL) {
    return std::any_of(rows.begin(), rows.end(), [&](const SearchResultItem& shown) {
        return shown.id == row.id && (!compareURL || shown.url == row.url);
    });
}

bool existsOnDisk(const Url& url) {
    if (!url.isFileURL()) return false;
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(url.path()), error);
}

}  // namespace

void SearchAppModel::activate(const SearchResultItem& row) {
    if (row.id.starts_with(ResultIdPrefix::standardDirectory)) return activateStandardDirectory(row);
    if (row.kind == SearchResultKind::browserBookmark) return activateBookmark(row);
    if (row.kind == SearchResultKind::action) return performAction(row);
    if (row.id.starts_with(ResultIdPrefix::browserBookmark)) return activateBookmark(row);
    if (row.id.starts_with(ResultIdPrefix::webSearch)) return activateWebSearch(row);
    if (row.id.starts_with(ResultIdPrefix::systemSetting)) return activateSettingsPane(row);
    openByURL(row);
}

void SearchAppModel::activateStandardDirectory(const SearchResultItem& row) {
    std::optional<SearchResultItem> resolved;
    if (state_.mode.get() == SearchMode::local && holdsRow(state_.results.get(), row, true)) {
        auto resolution = resolveStandardDirectory(state_.query.get());
        // The folder opens only through the plan it was resolved with.
        if (resolution && validatePlan(resolution->plan, defaultToolRegistry(), false)) {
            resolved = std::move(resolution->result);
        }
    }
    if (!resolved || resolved->id != row.id || resolved->url != row.url) {
        notify("这个目录结果已失效，请重新搜索并检查搜索范围或权限。");
        return;
    }
    state_.isShowingActions.set(false);
    if (resolved->url && services_.openStandardDirectory(*resolved->url)) {
        requestHide();
    } else {
        notify("无法打开这个目录，请检查目录是否仍然存在及访问权限。");
    }
}

void SearchAppModel::activateBookmark(const SearchResultItem& row) {
    std::optional<Url> url;
    if (state_.mode.get() == SearchMode::local && holdsRow(state_.results.get(), row, false)) {
        url = services_.browserBookmarkLibraryStore->currentURL(row);
    }
    if (!url) {
        notify("这个书签结果已失效，请重新搜索。");
        return;
    }
    state_.isShowingActions.set(false);
    if (services_.openBookmarkURL(*url)) {
        requestHide();
    } else {
        notify("无法用默认浏览器打开这个书签。");
    }
}

void SearchAppModel::activateWebSearch(const SearchResultItem& row) {
    std::optional<NaturalLanguageWebSearch> search;
    if (state_.mode.get() == SearchMode::local && holdsRow(state_.results.get(), row, true)) {
        std::vector<WebSearchEngine> engines = WebSearchEngineStore::builtInEngines();
        const auto& customEngines = services_.webSearchEngineStore->customEngines();
        engines.insert(engines.end(), customEngines.begin(), customEngines.end());
        std::vector<WebsiteShortcut> shortcuts = WebsiteShortcut::builtIns();
        const auto& customShortcuts = services_.websiteShortcutStore->customShortcuts();
        shortcuts.insert(shortcuts.end(), customShortcuts.begin(), customShortcuts.end());
        search = NaturalLanguageWebSearch::parse(state_.query.get(), engines, shortcuts);
    }
    if (!search || !row.url || search->url != *row.url) {
        notify("这个网页搜索已失效，请重新输入。");
        return;
    }
    state_.isShowingActions.set(false);
    if (services_.openWebURL(search->url)) {
        requestHide();
    } else {
        notify("无法用默认浏览器打开网页搜索，请检查浏览器设置后重试。");
    }
}

// A settings pane opens through the desktop's allow-list of panels, or
// else the settings application itself.
void SearchAppModel::activateSettingsPane(const SearchResultItem& row) {
    if (!row.url) return;
    state_.isShowingActions.set(false);
    if (!openSystemSettingsPane(*services_.activation.settingsPanes, *row.url)) {
        notify("无法打开这个设置面板，桌面的设置程序没有启动。");
        return;
    }
    recordUse(row);
    requestHide();
}

void SearchAppModel::openAccessibilitySettings() {
    const auto url = SystemSettingsPaneCatalog::paneURL("accessibility");
    if (!url || !openSystemSettingsPane(*services_.activation.settingsPanes, *url)) {
        notify("无法打开这个设置面板，桌面的设置程序没有启动。");
        return;
    }
    requestHide();
}

void SearchAppModel::openByURL(const SearchResultItem& row) {
    if (!row.url) return;
    state_.isShowingActions.set(false);
    if (row.id.starts_with(ResultIdPrefix::directPath) && !existsOnDisk(*row.url)) {
        notify("这个路径已经不存在");
        return;
    }
    if (auto opened = openRowTarget(row); !opened) {
        showNotice(environment_.localization.localizedComposite("无法打开“" + row.title + "”：" + opened.error()));
        return;
    }
    recordUse(row);
    requestHide();
}

// A typed path is shown in the file manager; an application is started from
// its desktop entry; anything else goes to the desktop's default handler
// (a file is opened with its handler, never run).
std::expected<void, std::string> SearchAppModel::openRowTarget(const SearchResultItem& row) {
    auto& workspace = *services_.activation.workspace;
    std::expected<void, platform::WorkspaceError> outcome;
    if (row.id.starts_with(ResultIdPrefix::directPath)) {
        outcome = workspace.reveal(*row.url);
    } else if (row.kind == SearchResultKind::application && row.url->isFileURL()) {
        outcome = workspace.launchApplication(row.url->path());
    } else {
        outcome = workspace.open(*row.url);
    }
    if (!outcome) return std::unexpected(environment_.localization.localized(platform::describe(outcome.error())));
    return {};
}

void SearchAppModel::recordUse(const SearchResultItem& row) {
    const std::string query = state_.query.get();
    const auto understood = state_.cloudSemanticSourceText.get();
    if (understood && *understood == model_detail::trimmed(query)) return;
    if (!row.isPersonalizable()) return;
    auto& history = *services_.localSearchHistoryStore;
    if (history.shouldRecord(state_.mode.get(), query, state_.calculation.get().has_value())) {
        history.recordQuery(query);
    }
    if (state_.mode.get() != SearchMode::local) return;
    spawn(environment_.mainExecutor, [weak = weakSelf(), id = row.id]() -> Task<> {
        // The store belongs to the model, so the model stays while the store
        // works (a few short file operations).
        auto self = weak.lock();
        if (!self) co_return;
        UsageStore& usage = *self->services_.usageStore;
        co_await usage.recordSelection(id, std::chrono::system_clock::now());
        co_await usage.loadIfNeeded();
        self->state_.usageRecordCount.set(co_await usage.recordCount());
    });
}

}  // namespace tavrin
