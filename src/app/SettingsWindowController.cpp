#include "app/SettingsWindowController.h"

#include "app/HotKeyRecorderItem.h"
#include "app/HotKeySettingsStore.h"
#include "app/LaunchAtLoginStore.h"
#include "app/LocalizationBridge.h"
#include "ai/config/AIConfigurationStore.h"
#include "core/async/Spawn.h"
#include "core/config/HotKeyDesktopText.h"
#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "model/SearchAppModel.h"
#include "panel/IconImageProvider.h"
#include "platform/workspace/Pasteboard.h"
#include "settings/AIConnectionPage.h"
#include "settings/ApplicationPurposeTable.h"
#include "settings/BookmarkImportSections.h"
#include "settings/PrivacyPage.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsPages.h"
#include "settings/ShortcutsPage.h"
#include "settings/WebSettingsPage.h"
#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"
#include "sources/commands/SnippetStore.h"
#include "sources/files/SearchScopeStore.h"
#include "sources/history/CalculationHistoryStore.h"
#include "sources/history/LocalSearchHistoryStore.h"
#include "sources/web/WebSearchEngineStore.h"
#include "sources/web/WebsiteShortcutStore.h"
#include "ui/bridge/PropertyMapBridge.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QUrl>

namespace tavrin {

namespace {

using nlohmann::json;

// Select All in other programs, and the palette's own quit key.
constexpr const char* kSelectAllKey = "Ctrl+A";
constexpr const char* kQuitKey = "Ctrl+Q";

json diagnosticsJson(const SearchAppModel& model, AppLocalization& l10n) {
    const auto& s = model.state();
    const settings::DiagnosticsArea area =
        settings::diagnosticsArea(s.isSettingsDiagnosing.get(), s.settingsDiagnosticReport.get(),
                                  s.isSettingsDiagnosticWaitingForFolderAccess.get(), s.settingsDiagnosticTarget.get());
    json out = {{"kind", area.kind == settings::DiagnosticsArea::Kind::progress ? "progress"
                         : area.kind == settings::DiagnosticsArea::Kind::result ? "result"
                                                                                : "none"},
                {"target", area.target.value_or(l10n.localized("所选项目"))},
                {"symbol", area.symbol},
                {"tint", area.tint},
                {"showsWaitingLine", area.showsWaitingLine}};
    if (area.report) {
        out["title"] = l10n.localizedComposite(area.report->title);
        out["detail"] = l10n.localizedComposite(area.report->detail);
        out["suggestion"] = l10n.localizedComposite(area.report->suggestion);
        out["samplePaths"] = json::array();
        for (const auto& path : area.report->samplePaths) out["samplePaths"].push_back(path);
    }
    out["actions"] = json::array();
    for (const auto& action : area.actions) {
        out["actions"].push_back(
            {{"action", std::string(toString(action.action))}, {"title", l10n.localized(action.title)}, {"symbol", action.symbol}});
    }
    return out;
}

json folderJson(const std::vector<ScopedFolder>& folders, bool excluded) {
    json rows = json::array();
    for (const ScopedFolder& folder : folders) {
        const bool stale = !excluded && !SearchScopeStore::resolvedURL(folder);
        const settings::FolderRow row = settings::folderRow(folder.id.toString(), folder.fallbackPath, excluded, stale);
        rows.push_back({{"id", row.id},
                        {"name", row.name},
                        {"path", row.path},
                        {"excluded", row.excluded},
                        {"needsReauthorization", row.needsReauthorization}});
    }
    return rows;
}

json statusJson(const std::optional<settings::StatusLine>& line, AppLocalization& l10n) {
    if (!line) return nullptr;
    return {{"text", line->composed ? l10n.localizedComposite(line->text) : l10n.localized(line->text)},
            {"tint", line->tint}};
}

json understandingJson(const AIConfigurationStore& store, AppLocalization& l10n) {
    const settings::AIUnderstandingView v = settings::aiUnderstandingView(
        store.isCloudSemanticEnabled(), store.isConnectionTestCurrent(), store.hasUsableCredential());
    const AIConfiguration configuration = store.editedConfiguration().get();
    // The format is localised first; the names are shown as they are.
    const std::array target{store.editedProfileName().get(), std::string(aiProviderLabel(configuration.provider)),
                            configuration.model};
    return {{"on", v.on},
            {"toggleEnabled", v.toggleEnabled},
            {"line", v.line == settings::AIUnderstandingView::Line::bound  ? "bound"
                     : v.line == settings::AIUnderstandingView::Line::none ? "none"
                                                                            : "testFirst"},
            {"bound", formatPlaceholders(l10n.localized("已绑定：%@ · %@ · %@"), target)},
            {"confirmation",
             formatPlaceholders(l10n.localized("目标是 %@ · %@ · %@。本机找不到时，按回车才会把这句话发过去；模型结果必须通过本机安全校验，仍要点结果才会打开。"),
                                target)}};
}

json purposesJson(const settings::ApplicationPurposeTable& table, const AIConfigurationStore& store,
                  AppLocalization& l10n) {
    json rows = json::array();
    for (const auto& row : table.rows()) {
        rows.push_back({{"id", row.id},
                        {"title", row.title},
                        {"origin", l10n.localized(settings::ApplicationPurposeTable::originLabel(row.origin))},
                        {"purpose", row.purpose}});
    }
    const AIConfiguration configuration = store.editedConfiguration().get();
    json out = {{"open", table.isOpen()},
                {"rows", std::move(rows)},
                {"selectedID", table.selectedID() ? json(*table.selectedID()) : json(nullptr)},
                {"service", l10n.localized("当前服务：") + std::string(aiProviderLabel(configuration.provider)) + " · " +
                                configuration.model},
                {"detail", nullptr}};
    if (const auto detail = table.detail()) {
        using Button = settings::ApplicationPurposeTable::Detail::Button;
        out["detail"] = {
            {"nameToSend", l10n.localized("将发送的名称：") + detail->nameToSend},
            {"button", detail->button == Button::send ? "send" : detail->button == Button::deleteSaved ? "delete" : "none"},
            {"sendEnabled", detail->sendEnabled},
            {"draft", detail->draft ? json(l10n.localized("模型建议：") +
                                           settings::ApplicationPurposeTable::draftText(*detail->draft))
                                    : json(nullptr)},
            {"status", detail->status ? json(l10n.localizedComposite(*detail->status)) : json(nullptr)}};
    }
    return out;
}

json aiJson(const AIConfigurationStore& store, AppLocalization& l10n) {
    const AIConfiguration configuration = store.editedConfiguration().get();
    const settings::AIConnectionView v = settings::aiConnectionView({
        .provider = configuration.provider,
        .hasStoredKey = store.hasStoredKey().get(),
        .isCheckingStoredKey = store.isCheckingStoredKey().get(),
        .storedKeyStateError = store.storedKeyStateError().get(),
        .connectionTestState = store.connectionTestState().get(),
        .isConnectionTestBusy = store.isConnectionTestBusy().get(),
        .isCredentialOperationBusy = store.isCredentialOperationBusy().get(),
        .canStartConnectionTest = store.canStartConnectionTest(),
        .isConnectionTestCurrent = store.isConnectionTestCurrent(),
        .connectionTestStatusText = store.connectionTestStatusText(),
    });
    json profiles = json::array();
    int activeIndex = 0;
    for (const AIProfile& profile : store.profiles().get()) {
        if (profile.id == store.activeProfile().get()) activeIndex = static_cast<int>(profiles.size());
        profiles.push_back({{"id", profile.id.toString()}, {"name", profile.name}});
    }
    json providers = json::array();
    for (AIProviderKind kind : allAIProviderKinds) {
        providers.push_back({{"id", std::string(toString(kind))}, {"label", std::string(aiProviderLabel(kind))}});
    }
    return {{"profiles", std::move(profiles)},
            {"activeIndex", activeIndex},
            {"profileName", store.editedProfileName().get()},
            {"providers", std::move(providers)},
            {"providerIndex", static_cast<int>(configuration.provider)},
            {"endpoint", configuration.endpoint},
            {"model", configuration.model},
            {"keyTyped", !store.apiKeyInput().get().empty()},
            {"isLocal", v.isLocal},
            {"profileControlsEnabled", v.profileControlsEnabled},
            {"editingEnabled", v.editingEnabled},
            {"keyPlaceholder", l10n.localized(v.keyPlaceholder)},
            {"keyStateText", l10n.localizedComposite(v.keyStateText)},
            {"keyStateSymbol", v.keyStateSymbol},
            {"keyStateTint", v.keyStateTint},
            {"showsDeleteKey", v.showsDeleteKey},
            {"deleteKeyEnabled", v.deleteKeyEnabled},
            {"saveEnabled", v.saveEnabled},
            {"testEnabled", v.testEnabled},
            {"testing", v.testing},
            {"status", v.statusText ? json(l10n.localizedComposite(*v.statusText)) : json(nullptr)},
            {"statusTint", v.statusTint},
            {"testDescription", l10n.localized(v.testDescription)},
            {"understanding", understandingJson(store, l10n)}};
}

std::string countText(AppLocalization& l10n, std::string_view format, std::int64_t count) {
    return formatPlaceholders(l10n.localized(format), std::array{numberText(count)});
}

json bookmarksJson(const settings::BookmarkImportPage& page, const BrowserBookmarkLibraryStore& store,
                   AppLocalization& l10n) {
    const settings::BookmarkImportView v = settings::bookmarkImportView(settings::BookmarkLibraryState::of(store));
    json candidates = json::array();
    for (const auto& row : v.candidates) {
        const std::array label{row.browserName, row.profileName};
        candidates.push_back({{"id", row.id.toString()},
                              {"name", row.displayName},
                              {"selectable", row.selectable},
                              {"selected", row.selected},
                              {"checkboxLabel", formatPlaceholders(l10n.localized("选择 %@ %@"), label)},
                              {"status", l10n.localized(row.statusText)},
                              {"statusTint", row.statusTint},
                              {"message", row.message ? json(l10n.localizedComposite(*row.message)) : json(nullptr)},
                              {"showsExport", row.showsExportButton},
                              {"exportEnabled", row.exportEnabled}});
    }
    json pending = nullptr;
    if (v.pending) {
        json sample = json::array();
        for (const auto& line : v.pending->sample) sample.push_back({{"title", line.title}, {"detail", line.detail}});
        const std::array skipped{numberText(v.pending->skippedUnsafe), numberText(v.pending->skippedDuplicates)};
        pending = {{"source", v.pending->displayName},
                   {"count", countText(l10n, "%d 条", v.pending->count)},
                   {"replacement", v.pending->replacedCount
                                       ? json(countText(l10n, "当前来源已有 %d 条；确认后将整体替换为本次预览，取消则保留旧索引。",
                                                        *v.pending->replacedCount))
                                       : json(nullptr)},
                   {"skipped", formatPlaceholders(l10n.localized("跳过不安全或不支持的网址 %d 条 · 合并完全重复 %d 条"), skipped)},
                   {"isEmpty", v.pending->isEmpty},
                   {"sample", std::move(sample)},
                   {"confirmEnabled", v.pending->confirmEnabled},
                   {"cancelEnabled", v.pending->cancelEnabled}};
    }
    json batch = json::array();
    for (const auto& row : v.batch) {
        batch.push_back({{"name", row.displayName},
                         {"count", countText(l10n, "%d 条", row.count)},
                         {"skipped", row.skipped > 0 ? json(countText(l10n, "跳过 %d 条", row.skipped)) : json(nullptr)}});
    }
    json entries = json::array();
    for (const auto& row : v.entries) {
        using Form = settings::BookmarkEntryRow::Form;
        entries.push_back({{"id", row.id.toString()},
                           {"form", row.form == Form::reading ? "reading" : row.form == Form::stopped ? "stopped" : "notLoaded"},
                           {"name", row.form == Form::notLoaded ? l10n.localized(row.displayName) : row.displayName},
                           {"count", countText(l10n, "%d 条", row.count)},
                           {"detail", row.detailComposed ? l10n.localizedComposite(row.detail) : l10n.localized(row.detail)},
                           {"actionsEnabled", row.actionsEnabled},
                           {"refreshEnabled", row.refreshEnabled},
                           {"retryEnabled", row.retryEnabled},
                           {"revokeEnabled", row.revokeEnabled}});
    }
    const std::array selected{numberText(v.selectedCount)};
    return {{"findEnabled", v.findEnabled},
            {"showsSelectAll", v.showsSelectAll},
            {"candidates", std::move(candidates)},
            {"previewSelectedTitle", formatPlaceholders(l10n.localized("预览所选来源（%d）"), selected)},
            {"previewSelectedEnabled", v.previewSelectedEnabled},
            {"manualChoiceEnabled", v.manualChoiceEnabled},
            {"browser", page.browserName()},
            {"profile", page.profileName()},
            {"showsCancel", v.showsCancel},
            {"showsRetryLoad", v.showsRetryLoad},
            {"phaseText", l10n.localized(v.phaseText)},
            {"busy", !v.phaseText.empty()},
            {"status", v.status ? json(l10n.localizedComposite(*v.status)) : json(nullptr)},
            {"statusTint", v.statusTint},
            {"pending", std::move(pending)},
            {"batch", std::move(batch)},
            {"entries", std::move(entries)},
            {"clearEnabled", v.clearEnabled}};
}

json webJson(const settings::WebEngineEditor& editor, SearchAppModel& model, AppLocalization& l10n) {
    const WebSearchEngine current = model.state().webEngine.get();
    const auto& custom = model.services().webSearchEngineStore->customEngines();
    const settings::WebEnginePicker picker = settings::webEnginePicker(custom, current);
    json engines = json::array();
    for (const auto& engine : picker.engines) engines.push_back({{"id", engine.id}, {"title", engine.title}});
    json rows = json::array();
    for (const auto& row : settings::webEngineRows(custom, current)) {
        rows.push_back({{"id", row.engine.id},
                        {"title", row.engine.title},
                        {"template", row.engine.urlTemplate},
                        {"inUse", row.inUse},
                        {"deleteLabel", formatPlaceholders(l10n.localized("删除 %@"), std::array{row.engine.title})}});
    }
    return {{"engines", std::move(engines)},
            {"selectedIndex", picker.selected ? static_cast<int>(*picker.selected) : -1},
            {"rows", std::move(rows)},
            {"editor",
             {{"header", l10n.localized(editor.header())},
              {"saveTitle", l10n.localized(editor.saveTitle())},
              {"editing", editor.editingID().has_value()},
              {"title", editor.draftTitle()},
              {"template", editor.draftTemplate()},
              {"message", editor.validationMessage() ? json(l10n.localizedComposite(*editor.validationMessage()))
                                                     : json(nullptr)}}}};
}

std::int64_t millisecondsOf(HistoryTimePoint time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

json privacyJson(SearchAppModel& model, LocalSearchHistoryStore* history, CalculationHistoryStore* calculation,
                 const AIConfigurationStore* ai, bool aiClearRequested, AppLocalization& l10n) {
    auto& services = model.services();
    settings::PrivacyState state{
        .usageRecordCount = model.state().usageRecordCount.get(),
        .pinnedCount = static_cast<std::int64_t>(services.pinnedResultStore->pinnedIDs.get().size()),
        .aliasCount = static_cast<std::int64_t>(services.aliasStore->totalAliasCount()),
        .webEngineTitle = model.state().webEngine.get().title,
        .aiClearRequested = aiClearRequested};
    if (history) {
        state.historyEnabled = history->isEnabled().get();
        state.historyEntries = history->entries().get();
        state.historyStatus = history->statusMessage().get();
    }
    if (calculation) {
        state.calculationEnabled = calculation->isEnabled().get();
        state.calculationEntries = calculation->entries().get();
        state.calculationStatus = calculation->statusMessage().get();
    }
    if (ai) {
        state.aiProfileCount = static_cast<std::int64_t>(ai->profiles().get().size());
        state.aiProfileName = ai->editedProfileName().get();
        state.aiStatus = ai->statusMessage().get();
    }
    const settings::PrivacyView v = settings::privacyView(state);
    const auto composed = [&](const std::optional<std::string>& text) {
        return text ? json(l10n.localizedComposite(*text)) : json(nullptr);
    };
    json out = {{"usageCount", countText(l10n, "%d 项", state.usageRecordCount)},
                {"usageClearEnabled", v.usageClearEnabled},
                {"pinnedCount", countText(l10n, "%d 项", state.pinnedCount)},
                {"pinsClearEnabled", v.pinsClearEnabled},
                {"aliasCount", countText(l10n, "%d 个", state.aliasCount)},
                {"aliasClearEnabled", v.aliasClearEnabled},
                {"webEngine", state.webEngineTitle},
                {"aiSummary", ai ? json(formatPlaceholders(l10n.localized("%d 个 · %@"),
                                                           std::array{numberText(state.aiProfileCount), state.aiProfileName}))
                                 : json(nullptr)},
                {"aiStatus", composed(v.aiStatus)},
                {"history", nullptr},
                {"calculation", nullptr},
                {"historyRows", json::array()},
                {"calculationRows", json::array()}};
    if (history) {
        out["history"] = {{"enabled", state.historyEnabled},
                          {"count", countText(l10n, "%d 条", static_cast<std::int64_t>(state.historyEntries.size()))},
                          {"buttonsEnabled", v.historyButtonsEnabled},
                          {"status", composed(v.historyStatus)}};
        for (const auto& entry : state.historyEntries) {
            out["historyRows"].push_back(
                {{"id", entry.id.toString()}, {"query", entry.query}, {"date", millisecondsOf(entry.createdAt)}});
        }
    }
    if (calculation) {
        out["calculation"] = {{"enabled", state.calculationEnabled},
                              {"count", countText(l10n, "%d 条", static_cast<std::int64_t>(state.calculationEntries.size()))},
                              {"buttonsEnabled", v.calculationButtonsEnabled},
                              {"status", composed(v.calculationStatus)}};
        for (const auto& entry : state.calculationEntries) {
            out["calculationRows"].push_back({{"id", entry.id.toString()},
                                              {"query", entry.query},
                                              {"detail", settings::calculationLine(entry)},
                                              {"date", millisecondsOf(entry.createdAt)}});
        }
    }
    return out;
}

json shortcutsJson(const settings::SnippetEditor& snippet, const settings::WebsiteShortcutEditor& site,
                   SearchAppModel& model, AppLocalization& l10n) {
    auto& services = model.services();
    json snippets = json::array();
    for (const LocalSnippet& entry : services.snippetStore->snippets.get()) {
        snippets.push_back({{"id", entry.id.toString()},
                            {"title", entry.title},
                            {"body", entry.body},
                            {"aliases", settings::aliasListText(entry.aliases)}});
    }
    json shortcuts = json::array();
    for (const WebsiteShortcut& entry : services.websiteShortcutStore->customShortcuts()) {
        shortcuts.push_back({{"id", entry.id},
                             {"title", entry.title},
                             {"address", entry.urlTemplate.value_or(entry.url.text())},
                             {"names", formatPlaceholders(l10n.localized("名称与别名：%@"),
                                                          std::array{settings::aliasListText(entry.aliases)})}});
    }
    json results = json::array();
    for (const SearchResultItem& row : settings::aliasManagedResults(model.state().results.get())) {
        const std::vector<std::string> aliases = services.aliasStore->aliases(row.id);
        std::string joined;
        for (const std::string& alias : aliases) joined += (joined.empty() ? "" : "、") + alias;
        results.push_back({{"id", row.id},
                           {"title", row.title},
                           {"symbol", row.kind == SearchResultKind::application ? "app.fill" : "folder"},
                           {"kind", l10n.localized(row.kind == SearchResultKind::application ? "应用"
                                                   : row.kind == SearchResultKind::file      ? "文件"
                                                                                             : "文件夹")},
                           {"hasAliases", !aliases.empty()},
                           {"aliases", aliases.empty() ? l10n.localized("未设置别名") : joined}});
    }
    const auto message = [&](const std::optional<std::string>& text) {
        return text ? json(l10n.localizedComposite(*text)) : json(nullptr);
    };
    return {{"accessibilityAllowed", services.menuCommandProvider && services.menuCommandProvider->accessibilityStatus()},
            {"snippetEditor",
             {{"editing", snippet.editingID().has_value()},
              {"title", snippet.title},
              {"aliases", snippet.aliases},
              {"body", snippet.body},
              {"message", message(snippet.message())}}},
            {"snippets", std::move(snippets)},
            {"shortcutEditor",
             {{"editing", site.editingID().has_value()},
              {"title", site.title},
              {"aliases", site.aliases},
              {"url", site.url},
              {"message", message(site.message())}}},
            {"websiteShortcuts", std::move(shortcuts)},
            {"aliasResults", std::move(results)}};
}

// The General page's sentences that name keys, in the names of this
// desktop and with the keys the user set.
json keyTextsJson(const HotKeyConfiguration& palette, const HotKeyConfiguration& screenshot, AppLocalization& l10n) {
    const auto filled = [&l10n](const char* text, std::initializer_list<std::string> keys) {
        return formatPlaceholders(l10n.localized(text), std::vector<std::string>(keys));
    };
    const std::string screenshotKey = hotKeyDesktopText(screenshot);
    return {{"paletteConflict", filled("%@ 常被输入法或桌面用作切换键，和岚衡会互相抢占。", {hotKeyDesktopText(palette)})},
            {"usePaletteDefault", filled("改为 %@", {hotKeyDesktopText(HotKeyConfiguration::paletteDefault())})},
            {"screenshotHelp",
             filled("按 %@ 开始截图。画出区域并松开后，点「滚动截图」，再滚动页面或滚动条，最后点「完成」。"
                    "点「只截这一张」只复制当前画面。可以在下面改成别的组合；不要用 %@，那是全选。",
                    {screenshotKey, kSelectAllKey})},
            {"screenshotConflict", filled("当前截图快捷键是 %@，它会和其他应用里的「全选」冲突。", {screenshotKey})},
            {"useScreenshotDefault", filled("改为 %@", {hotKeyDesktopText(HotKeyConfiguration::screenshotDefault())})},
            {"quit", filled("退出后全局快捷键不再响应。也可以在搜索窗里按 %@。", {kQuitKey})}};
}

}  // namespace

SettingsWindowController::SettingsWindowController(Parts parts)
    : parts_(std::move(parts)),
      l10n_(std::make_unique<LocalizationBridge>(parts_.localization)),
      modelBridge_(std::make_unique<PropertyMapBridge>(parts_.model.properties())),
      paletteBridge_(std::make_unique<PropertyMapBridge>(parts_.paletteKey.properties())),
      screenshotBridge_(std::make_unique<PropertyMapBridge>(parts_.screenshotKey.properties())),
      launchBridge_(std::make_unique<PropertyMapBridge>(parts_.launchAtLogin.properties())),
      window_(std::make_unique<QQuickView>()) {
    qmlRegisterType<HotKeyRecorderItem>("Lomantis", 1, 0, "HotKeyRecorderItem");
    const auto wire = [](HotKeyRecorder& recorder, HotKeySettingsStore& store) {
        recorder.setConfiguration(store.configuration());
        recorder.onCapture = [&store](const HotKeyConfiguration& c) { return store.apply(c); };
        recorder.onInvalid = [&store](const std::string& sentence) { store.setStatus(sentence, true); };
        recorder.beep = [] { QApplication::beep(); };
    };
    wire(paletteRecorder_, parts_.paletteKey);
    wire(screenshotRecorder_, parts_.screenshotKey);
    observe();
    refresh();

    window_->engine()->addImageProvider(IconImageProvider::providerId, new IconImageProvider());
    QQmlContext* context = window_->rootContext();
    context->setContextProperty("L", l10n_.get());
    context->setContextProperty("model", modelBridge_.get());
    context->setContextProperty("paletteKey", paletteBridge_.get());
    context->setContextProperty("screenshotKey", screenshotBridge_.get());
    context->setContextProperty("launch", launchBridge_.get());
    if (parts_.desktopShortcut) desktopShortcutBridge_ = std::make_unique<PropertyMapBridge>(*parts_.desktopShortcut);
    context->setContextProperty("desktopShortcut", desktopShortcutBridge_.get());
    context->setContextProperty("settings", this);
    window_->setResizeMode(QQuickView::SizeRootObjectToView);
    window_->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    window_->setMinimumSize({780, 560});
    window_->setMaximumSize({780, 560});
    window_->resize(780, 560);
    window_->setSource(QUrl("qrc:/lomantis/settings/Settings.qml"));
    if (QQuickItem* root = window_->rootObject()) {
        if (auto* item = root->findChild<HotKeyRecorderItem*>("paletteRecorder")) {
            item->attach(paletteRecorder_, parts_.localization);
        }
        if (auto* item = root->findChild<HotKeyRecorderItem*>("screenshotRecorder")) {
            item->attach(screenshotRecorder_, parts_.localization);
        }
    }
    retitle();
    openRequestedSheet();
    QObject::connect(window_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible && parts_.stopConnectionTest) parts_.stopConnectionTest();
        if (shownSection_ == SettingsSection::web) visible ? webPageShown() : webPageHidden();
    });
    QObject::connect(window_.get(), &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if (state == Qt::WindowMinimized && parts_.stopConnectionTest) parts_.stopConnectionTest();
    });
}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::observe() {
    const auto update = [this] { refresh(); };
    auto& s = parts_.model.state();
    subscriptions_.push_back(parts_.localization.onLanguageChange([this] {
        retitle();
        refresh();
    }));
    subscriptions_.push_back(s.settingsSection.onDidChange(update));
    subscriptions_.push_back(s.settingsDiagnosticReport.onDidChange(update));
    subscriptions_.push_back(s.isSettingsDiagnosing.onDidChange(update));
    subscriptions_.push_back(s.isSettingsDiagnosticWaitingForFolderAccess.onDidChange(update));
    subscriptions_.push_back(s.settingsDiagnosticTarget.onDidChange(update));
    subscriptions_.push_back(parts_.scopes.includedFolders.onDidChange(update));
    subscriptions_.push_back(parts_.scopes.excludedFolders.onDidChange(update));
    subscriptions_.push_back(parts_.scopes.statusMessage.onDidChange(update));
    subscriptions_.push_back(parts_.scopes.includeRecentlyUsedItemsObservable().onDidChange(update));
    subscriptions_.push_back(parts_.paletteKey.properties().onChanged([this](const std::string&) {
        paletteRecorder_.setConfiguration(parts_.paletteKey.configuration());
        refresh();
    }));
    subscriptions_.push_back(parts_.screenshotKey.properties().onChanged([this](const std::string&) {
        screenshotRecorder_.setConfiguration(parts_.screenshotKey.configuration());
        refresh();
    }));
    subscriptions_.push_back(parts_.launchAtLogin.properties().onChanged([update](const std::string&) { update(); }));
    // Leaving the AI page stops a running connection test, as closing the
    // window does.
    shownSection_ = settings::shownSection(s.settingsSection.get(), parts_.ai != nullptr);
    subscriptions_.push_back(s.settingsSection.onDidChange([this] {
        const SettingsSection shown = settings::shownSection(parts_.model.state().settingsSection.get(), parts_.ai != nullptr);
        if (shownSection_ == SettingsSection::ai && shown != SettingsSection::ai && parts_.stopConnectionTest) {
            parts_.stopConnectionTest();
        }
        const SettingsSection previous = std::exchange(shownSection_, shown);
        if (previous == SettingsSection::web && shown != SettingsSection::web) webPageHidden();
        if (previous != SettingsSection::web && shown == SettingsSection::web) webPageShown();
    }));
    subscriptions_.push_back(s.settingsSection.onDidChange([this] {
        // The AI reset's outcome is shown until the privacy page is left.
        if (shownSection_ != SettingsSection::privacy) aiClearRequested_ = false;
    }));
    subscriptions_.push_back(s.isCalculationHistoryRequested.onDidChange([this] { openRequestedSheet(); }));
    subscriptions_.push_back(s.usageRecordCount.onDidChange(update));
    subscriptions_.push_back(parts_.model.services().pinnedResultStore->pinnedIDs.onDidChange(update));
    subscriptions_.push_back(parts_.model.services().aliasStore->aliasesByID.onDidChange(update));
    if (LocalSearchHistoryStore* history = parts_.localHistory) {
        subscriptions_.push_back(history->isEnabled().onDidChange(update));
        subscriptions_.push_back(history->entries().onDidChange(update));
        subscriptions_.push_back(history->statusMessage().onDidChange(update));
    }
    if (CalculationHistoryStore* calculation = parts_.calculationHistory) {
        subscriptions_.push_back(calculation->isEnabled().onDidChange(update));
        subscriptions_.push_back(calculation->entries().onDidChange(update));
        subscriptions_.push_back(calculation->statusMessage().onDidChange(update));
    }
    webEditor_ = std::make_unique<settings::WebEngineEditor>();
    snippetEditor_ = std::make_unique<settings::SnippetEditor>();
    shortcutEditor_ = std::make_unique<settings::WebsiteShortcutEditor>();
    subscriptions_.push_back(parts_.model.services().snippetStore->snippets.onDidChange(update));
    subscriptions_.push_back(parts_.model.services().websiteShortcutStore->customShortcutsObservable().onDidChange(update));
    subscriptions_.push_back(s.results.onDidChange(update));
    // The page's editors start over whenever it is shown again.
    subscriptions_.push_back(s.settingsSection.onDidChange([this] {
        if (shownSection_ != SettingsSection::shortcuts) {
            snippetEditor_->clear();
            snippetEditor_->pendingDeletion.reset();
            shortcutEditor_->clear();
            shortcutEditor_->pendingDeletion.reset();
        }
    }));
    subscriptions_.push_back(s.webEngine.onDidChange(update));
    subscriptions_.push_back(parts_.model.services().webSearchEngineStore->customEnginesObservable().onDidChange(update));
    if (BrowserBookmarkLibraryStore* store = parts_.bookmarks; store && parts_.fileChooser) {
        bookmarkPage_ = std::make_unique<settings::BookmarkImportPage>(*store, *parts_.fileChooser, parts_.localization);
        subscriptions_.push_back(store->entries.onDidChange(update));
        subscriptions_.push_back(store->pending.onDidChange(update));
        subscriptions_.push_back(store->phase.onDidChange(update));
        subscriptions_.push_back(store->statusMessage.onDidChange(update));
        subscriptions_.push_back(store->hasError.onDidChange(update));
        subscriptions_.push_back(store->hasLoaded.onDidChange(update));
        subscriptions_.push_back(store->discoveredCandidates.onDidChange(update));
        subscriptions_.push_back(store->selectedCandidateIDs.onDidChange(update));
        subscriptions_.push_back(store->batchPreviews.onDidChange(update));
        subscriptions_.push_back(store->candidateMessages.onDidChange(update));
    }
    if (AIConfigurationStore* ai = parts_.ai) {
        for (auto& subscription : ai->onFieldChange(update)) subscriptions_.push_back(std::move(subscription));
        subscriptions_.push_back(ai->onEnablementChange(update));
        if (parts_.mainExecutor) {
            purposes_ = std::make_unique<settings::ApplicationPurposeTable>(parts_.model, *parts_.mainExecutor);
            purposes_->onChange = update;
        }
    }
}

// Every value the pages show beyond fixed texts and the stores' own
// properties, recomputed as a whole: the pages are small.
void SettingsWindowController::refresh() {
    AppLocalization& l10n = parts_.localization;
    const SettingsSection selected = parts_.model.state().settingsSection.get();
    const bool hasAI = parts_.ai != nullptr;
    json sidebar = json::array();
    for (const auto& row : settings::sidebarRows(selected, hasAI)) {
        sidebar.push_back({{"section", std::string(toString(row.section))},
                           {"title", l10n.localized(row.title)},
                           {"symbol", row.symbol},
                           {"selected", row.selected}});
    }
    json notes = json::array();
    for (const auto& note : settings::aboutNotes()) {
        notes.push_back({{"symbol", note.symbol}, {"title", l10n.localized(note.title)}, {"detail", l10n.localized(note.detail)}});
    }
    json promises = json::array();
    for (const auto& promise : settings::aboutPromises()) promises.push_back(l10n.localized(promise));
    json components = json::array();
    for (const auto& component : settings::thirdPartyComponents()) {
        components.push_back({{"name", component.name}, {"licence", component.licence}});
    }
    const auto language = parts_.localization.language();
    const json view = {
        {"section", std::string(toString(settings::shownSection(selected, hasAI)))},
        {"sidebar", std::move(sidebar)},
        {"language", std::string(toString(language))},
        {"paletteStatus", statusJson(settings::hotKeyStatusLine(parts_.paletteKey.statusMessage(),
                                                                parts_.paletteKey.hasRegistrationError(), true),
                                     l10n)},
        {"screenshotStatus", statusJson(settings::hotKeyStatusLine(parts_.screenshotKey.statusMessage(),
                                                                   parts_.screenshotKey.hasRegistrationError(), false),
                                        l10n)},
        {"spotlightConflict", parts_.paletteKey.isSpotlightConflict()},
        {"selectAllConflict", parts_.screenshotKey.isSelectAllConflict()},
        {"keyTexts", keyTextsJson(parts_.paletteKey.configuration(), parts_.screenshotKey.configuration(), l10n)},
        {"about",
         {{"versionLine", formatPlaceholders(l10n.localized("版本 %@（%@）"), std::array{parts_.version, parts_.build})},
          {"copyright", parts_.copyright},
          {"notes", std::move(notes)},
          {"promises", std::move(promises)},
          {"components", std::move(components)},
          {"feedback", std::string(settings::kFeedbackEmailAddress)}}},
        {"search",
         {{"included", folderJson(parts_.scopes.includedFolders.get(), false)},
          {"excluded", folderJson(parts_.scopes.excludedFolders.get(), true)},
          {"recentlyUsed", parts_.scopes.includeRecentlyUsedItems()},
          {"status", parts_.scopes.statusMessage.get() ? json(l10n.localizedComposite(*parts_.scopes.statusMessage.get()))
                                                       : json(nullptr)}}},
        {"diagnostics", diagnosticsJson(parts_.model, l10n)},
        {"ai", parts_.ai ? aiJson(*parts_.ai, l10n) : json(nullptr)},
        {"purposes", purposes_ && parts_.ai ? purposesJson(*purposes_, *parts_.ai, l10n) : json(nullptr)},
        {"web", webJson(*webEditor_, parts_.model, l10n)},
        {"shortcuts", shortcutsJson(*snippetEditor_, *shortcutEditor_, parts_.model, l10n)},
        {"privacy", privacyJson(parts_.model, parts_.localHistory, parts_.calculationHistory, parts_.ai,
                                aiClearRequested_, l10n)},
        {"bookmarks", bookmarkPage_ ? bookmarksJson(*bookmarkPage_, *parts_.bookmarks, l10n) : json(nullptr)},
    };
    view_ = PropertyMapBridge::toVariant(PropertyValue(std::in_place_type<nlohmann::json>, view));
    Q_EMIT viewChanged();
}

void SettingsWindowController::retitle() {
    window_->setTitle(QString::fromStdString(parts_.localization.localized("岚衡设置")));
}

void SettingsWindowController::setDarkAppearance(bool dark) {
    if (dark_ == dark) return;
    dark_ = dark;
    Q_EMIT darkChanged();
}

void SettingsWindowController::present() {
    if (QScreen* screen = window_->screen() ?: QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window_->setPosition(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
    if (window_->windowState() & Qt::WindowMinimized) window_->setWindowState(Qt::WindowNoState);
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void SettingsWindowController::close() { window_->hide(); }

void SettingsWindowController::openRequestedSheet() {
    Observable<bool>& requested = parts_.model.state().isCalculationHistoryRequested;
    if (!requested.get() || !window_->rootObject()) return;
    requested.set(false);
    if (QObject* sheet = window_->rootObject()->findChild<QObject*>("calculationSheet")) {
        QMetaObject::invokeMethod(sheet, "open");
    }
}

void SettingsWindowController::selectSection(const QString& name) {
    if (auto section = settings::sectionFromString(name.toStdString())) {
        parts_.model.state().settingsSection.set(*section);
    }
}

void SettingsWindowController::setLanguage(const QString& raw) {
    if (auto language = appLanguageFromString(raw.toStdString())) parts_.localization.setLanguage(*language);
}

void SettingsWindowController::setLaunchAtLogin(bool enabled) { parts_.launchAtLogin.setEnabled(enabled); }

void SettingsWindowController::useOptionSpace() {
    if (!parts_.paletteKey.isSpotlightConflict()) return;
    parts_.paletteKey.apply(HotKeyConfiguration::paletteDefault());
}

void SettingsWindowController::useDefaultScreenshotKey() {
    if (!parts_.screenshotKey.isSelectAllConflict()) return;
    parts_.screenshotKey.apply(parts_.screenshotKey.defaultConfiguration());
}

void SettingsWindowController::showOnboarding() {
    if (parts_.showOnboarding) parts_.showOnboarding();
}

void SettingsWindowController::quit() {
    if (parts_.quit) parts_.quit();
}

void SettingsWindowController::copyVersionInformation() {
    parts_.pasteboard.writeString(settings::aboutCopyText(parts_.version, parts_.build));
}

void SettingsWindowController::sendFeedback() {
    if (parts_.openURL) parts_.openURL("mailto:" + std::string(settings::kFeedbackEmailAddress));
}

void SettingsWindowController::setIncludeRecentlyUsedItems(bool include) {
    parts_.scopes.setIncludeRecentlyUsedItems(include);
}

void SettingsWindowController::chooseFolder(bool excluded) { parts_.scopes.chooseFolder(excluded); }

void SettingsWindowController::removeFolder(const QString& id, bool excluded) {
    if (auto uuid = Uuid::fromString(id.toStdString())) parts_.scopes.remove(*uuid, excluded);
}

bool SettingsWindowController::canStartNameCheck(const QString& name) const {
    return settings::canStartNameCheck(name.toStdString());
}

void SettingsWindowController::diagnoseName(const QString& name) { parts_.model.diagnoseSettings(name.toStdString()); }

void SettingsWindowController::diagnoseDroppedItem(const QUrl& url) {
    if (!url.isLocalFile()) return;
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    parts_.model.diagnoseSettingsItem(Url::fromFilePath(std::string_view(path.constData(), path.size())));
}

void SettingsWindowController::chooseItemForDiagnosis() { parts_.model.chooseItemForSettingsDiagnosis(); }

void SettingsWindowController::performDiagnosticAction(const QString& action) {
    for (DiagnosticSafeAction candidate :
         {DiagnosticSafeAction::addSearchLocation, DiagnosticSafeAction::reviewExcludedLocations,
          DiagnosticSafeAction::reauthorizeSearchLocation, DiagnosticSafeAction::refreshSupplementalIndex,
          DiagnosticSafeAction::openIndexSettings, DiagnosticSafeAction::recheck}) {
        if (toString(candidate) == action.toStdString()) {
            // Opening the settings at a page from inside the window only
            // switches the page.
            parts_.model.performDiagnosticSafeAction(candidate, true);
            return;
        }
    }
}

void SettingsWindowController::clearDiagnosis() { parts_.model.clearSettingsDiagnosis(); }

void SettingsWindowController::exportDiagnosticReport() { parts_.model.exportDiagnosticReport(); }

void SettingsWindowController::runAI(std::function<Task<void>(AIConfigurationStore&)> operation) {
    if (!parts_.ai || !parts_.mainExecutor) return;
    // The store lives as long as the application; the operation reports
    // its outcome in the store's status line.
    AIConfigurationStore* store = parts_.ai;
    spawn(*parts_.mainExecutor, [store, operation = std::move(operation)]() -> Task<void> { co_await operation(*store); });
}

void SettingsWindowController::selectAIProfile(const QString& id) {
    if (!parts_.ai) return;
    if (auto uuid = Uuid::fromString(id.toStdString()); uuid && *uuid != parts_.ai->activeProfile().get()) {
        parts_.ai->selectProfile(*uuid);
    }
}

void SettingsWindowController::addAIProfile() {
    if (parts_.ai) parts_.ai->addProfile();
}

void SettingsWindowController::setAIProfileName(const QString& name) {
    if (parts_.ai) parts_.ai->setProfileName(name.toStdString());
}

void SettingsWindowController::setAIProvider(const QString& provider) {
    if (!parts_.ai) return;
    const auto kind = aiProviderKindFromString(provider.toStdString());
    if (kind && *kind != parts_.ai->editedConfiguration().get().provider) parts_.ai->changeProvider(*kind);
}

void SettingsWindowController::setAIEndpoint(const QString& endpoint) {
    if (!parts_.ai) return;
    AIConfiguration configuration = parts_.ai->editedConfiguration().get();
    configuration.endpoint = endpoint.toStdString();
    parts_.ai->setConfiguration(std::move(configuration));
}

void SettingsWindowController::setAIModel(const QString& model) {
    if (!parts_.ai) return;
    AIConfiguration configuration = parts_.ai->editedConfiguration().get();
    configuration.model = model.toStdString();
    parts_.ai->setConfiguration(std::move(configuration));
}

void SettingsWindowController::setAPIKeyInput(const QString& key) {
    if (parts_.ai) parts_.ai->setAPIKeyInput(key.toStdString());
}

void SettingsWindowController::saveAIProfile() {
    runAI([](AIConfigurationStore& store) -> Task<void> { (void)co_await store.saveProfile(); });
}

void SettingsWindowController::deleteStoredAIKey() {
    runAI([](AIConfigurationStore& store) -> Task<void> { co_await store.deleteStoredKey(); });
}

void SettingsWindowController::deleteActiveAIProfile() {
    runAI([](AIConfigurationStore& store) -> Task<void> { co_await store.deleteActiveProfile(); });
}

void SettingsWindowController::startAIConnectionTest() {
    if (parts_.ai) parts_.ai->startConnectionTest();
}

void SettingsWindowController::setCloudSemanticEnabled(bool enabled) {
    if (parts_.ai) (void)parts_.ai->setCloudSemanticEnabled(enabled);
}

void SettingsWindowController::openPurposeTable() {
    if (purposes_) purposes_->open();
}

void SettingsWindowController::closePurposeTable() {
    if (purposes_) purposes_->close();
}

void SettingsWindowController::selectPurposeRow(const QString& id) {
    if (purposes_) purposes_->select(id.toStdString());
}

void SettingsWindowController::requestPurposeDraft() {
    if (purposes_) purposes_->requestDraft();
}

void SettingsWindowController::savePurposeDraft() {
    if (purposes_) purposes_->saveDraft();
}

void SettingsWindowController::discardPurposeDraft() {
    if (purposes_) purposes_->discardDraft();
}

void SettingsWindowController::deleteSavedPurpose() {
    if (purposes_) purposes_->deleteSaved();
}

void SettingsWindowController::cancelAIConnectionTest() {
    if (parts_.ai) parts_.ai->cancelConnectionTest();
}

void SettingsWindowController::webPageShown() {
    if (parts_.bookmarks) parts_.bookmarks->loadIfNeeded();
}

void SettingsWindowController::webPageHidden() {
    // Saving and clearing run on; a read, a check or a waiting preview ends.
    if (parts_.bookmarks && parts_.bookmarks->canCancel()) parts_.bookmarks->cancel();
    webEditor_->reset();
    if (bookmarkPage_) bookmarkPage_->reset();
    refresh();
}

void SettingsWindowController::selectWebEngine(const QString& id) {
    const auto& custom = parts_.model.services().webSearchEngineStore->customEngines();
    for (const WebSearchEngine& engine : settings::webEnginePicker(custom, parts_.model.state().webEngine.get()).engines) {
        if (engine.id == id.toStdString()) {
            if (engine != parts_.model.state().webEngine.get()) parts_.model.setWebEngine(engine);
            return;
        }
    }
}

void SettingsWindowController::openShortcutSettings() {
    if (parts_.model.state().settingsSection.get() != SettingsSection::shortcuts) {
        parts_.model.state().settingsSection.set(SettingsSection::shortcuts);
    }
}

void SettingsWindowController::setWebEngineDraftTitle(const QString& title) {
    webEditor_->setDraftTitle(title.toStdString());
}

void SettingsWindowController::setWebEngineDraftTemplate(const QString& urlTemplate) {
    webEditor_->setDraftTemplate(urlTemplate.toStdString());
}

void SettingsWindowController::saveWebEngine() {
    webEditor_->save(parts_.model);
    refresh();
}

void SettingsWindowController::cancelWebEngineEdit() {
    webEditor_->cancel();
    refresh();
}

void SettingsWindowController::editWebEngine(const QString& id) {
    for (const WebSearchEngine& engine : parts_.model.services().webSearchEngineStore->customEngines()) {
        if (engine.id == id.toStdString()) webEditor_->edit(engine);
    }
    refresh();
}

void SettingsWindowController::deleteWebEngine(const QString& id) {
    const auto& custom = parts_.model.services().webSearchEngineStore->customEngines();
    const auto found = std::ranges::find(custom, id.toStdString(), &WebSearchEngine::id);
    if (found == custom.end()) return;
    const WebSearchEngine engine = *found;
    webEditor_->remove(parts_.model, engine);
    refresh();
}

namespace {

std::optional<Uuid> uuidOf(const QString& text) { return Uuid::fromString(text.toStdString()); }

}  // namespace

void SettingsWindowController::findBookmarkSources() {
    if (parts_.bookmarks) parts_.bookmarks->discoverSources();
}

void SettingsWindowController::selectAllBookmarkSources() {
    if (parts_.bookmarks) parts_.bookmarks->selectAllCandidates();
}

void SettingsWindowController::deselectAllBookmarkSources() {
    if (parts_.bookmarks) parts_.bookmarks->deselectAllCandidates();
}

void SettingsWindowController::setBookmarkSourceSelected(const QString& id, bool selected) {
    if (auto uuid = uuidOf(id); uuid && parts_.bookmarks) parts_.bookmarks->setSelected(selected, *uuid);
}

void SettingsWindowController::previewSelectedBookmarkSources() {
    if (parts_.bookmarks) parts_.bookmarks->previewSelectedCandidates();
}

void SettingsWindowController::setBookmarkBrowser(const QString& name) {
    if (!bookmarkPage_) return;
    bookmarkPage_->setBrowserName(name.toStdString());
    refresh();
}

void SettingsWindowController::setBookmarkProfile(const QString& name) {
    if (!bookmarkPage_) return;
    bookmarkPage_->setProfileName(name.toStdString());
    refresh();
}

void SettingsWindowController::chooseBookmarkFile(const QString& replacingID) {
    if (!bookmarkPage_) return;
    if (replacingID.isEmpty()) {
        bookmarkPage_->chooseBookmarkFile();
    } else if (auto uuid = uuidOf(replacingID)) {
        bookmarkPage_->chooseBookmarkFile(*uuid);
    }
}

void SettingsWindowController::chooseExportedBookmarkHTML(const QString& candidateID) {
    if (auto uuid = uuidOf(candidateID); uuid && bookmarkPage_) bookmarkPage_->chooseExportedHTML(*uuid);
}

void SettingsWindowController::cancelBookmarkImport() {
    if (parts_.bookmarks) parts_.bookmarks->cancel();
}

void SettingsWindowController::retryBookmarkLoading() {
    if (parts_.bookmarks) parts_.bookmarks->loadIfNeeded();
}

void SettingsWindowController::confirmPendingBookmarks() {
    if (parts_.bookmarks) parts_.bookmarks->commitPending();
}

void SettingsWindowController::confirmBookmarkBatch() {
    if (parts_.bookmarks) parts_.bookmarks->commitBatch();
}

void SettingsWindowController::refreshBookmarkSource(const QString& id) {
    if (auto uuid = uuidOf(id); uuid && parts_.bookmarks) parts_.bookmarks->refreshSource(*uuid);
}

void SettingsWindowController::setBookmarkReadingEnabled(const QString& id, bool enabled) {
    if (auto uuid = uuidOf(id); uuid && parts_.bookmarks) parts_.bookmarks->setReadingEnabled(enabled, *uuid);
}

void SettingsWindowController::reloadBookmarkSource(const QString& id) {
    if (auto uuid = uuidOf(id); uuid && parts_.bookmarks) parts_.bookmarks->reloadSource(*uuid);
}

void SettingsWindowController::requestBookmarkRevoke(const QString& id) {
    if (auto uuid = uuidOf(id); uuid && bookmarkPage_) bookmarkPage_->requestRevoke(*uuid);
}

void SettingsWindowController::confirmBookmarkRevoke() {
    if (bookmarkPage_) bookmarkPage_->confirmRevoke();
}

void SettingsWindowController::cancelBookmarkRevoke() {
    if (bookmarkPage_) bookmarkPage_->cancelRevoke();
}

void SettingsWindowController::clearAllBookmarks() {
    if (parts_.bookmarks) parts_.bookmarks->clearAll();
}

void SettingsWindowController::clearUsageLearning() {
    if (!parts_.mainExecutor) return;
    std::weak_ptr<SearchAppModel> model = parts_.model.weak_from_this();
    spawn(*parts_.mainExecutor, [model]() -> Task<void> { co_await SearchAppModel::clearUsageLearning(model); });
}

void SettingsWindowController::clearPinnedResults() { parts_.model.clearPinnedResults(); }

void SettingsWindowController::clearAliases() { parts_.model.services().aliasStore->removeAll(); }

void SettingsWindowController::resetWebEngine() { parts_.model.resetWebEnginePreference(); }

void SettingsWindowController::clearAIConfiguration() {
    if (!parts_.ai) return;
    aiClearRequested_ = true;
    runAI([](AIConfigurationStore& store) -> Task<void> { co_await store.clearAllProfilesAndKeys(); });
    refresh();
}

void SettingsWindowController::setLocalHistoryEnabled(bool enabled) {
    if (parts_.localHistory && parts_.localHistory->isEnabled().get() != enabled) parts_.localHistory->setEnabled(enabled);
}

void SettingsWindowController::clearLocalHistory() {
    if (parts_.localHistory) parts_.localHistory->clearAll();
}

void SettingsWindowController::deleteLocalHistoryEntry(const QString& id) {
    if (auto uuid = uuidOf(id); uuid && parts_.localHistory) parts_.localHistory->deleteEntry(*uuid);
}

void SettingsWindowController::setCalculationHistoryEnabled(bool enabled) {
    if (parts_.calculationHistory && parts_.calculationHistory->isEnabled().get() != enabled) {
        parts_.calculationHistory->setEnabled(enabled);
    }
}

void SettingsWindowController::clearCalculationHistory() {
    if (parts_.calculationHistory) parts_.calculationHistory->clearAll();
}

void SettingsWindowController::deleteCalculationEntry(const QString& id) {
    if (auto uuid = uuidOf(id); uuid && parts_.calculationHistory) parts_.calculationHistory->deleteEntry(*uuid);
}

void SettingsWindowController::restoreCalculation(const QString& query) {
    parts_.model.restoreHistoryQuery(query.toStdString());
}

void SettingsWindowController::openAccessibilitySettings() { parts_.model.openAccessibilitySettings(); }

void SettingsWindowController::setSnippetField(const QString& field, const QString& text) {
    std::string* target = field == "title"     ? &snippetEditor_->title
                          : field == "aliases" ? &snippetEditor_->aliases
                          : field == "body"    ? &snippetEditor_->body
                                               : nullptr;
    if (target) *target = text.toStdString();
}

void SettingsWindowController::saveSnippet() {
    snippetEditor_->save(*parts_.model.services().snippetStore);
    refresh();
}

void SettingsWindowController::clearSnippetEditor() {
    snippetEditor_->clear();
    refresh();
}

void SettingsWindowController::editSnippet(const QString& id) {
    if (auto uuid = uuidOf(id)) {
        if (auto snippet = parts_.model.services().snippetStore->snippet(*uuid)) snippetEditor_->beginEditing(*snippet);
    }
    refresh();
}

void SettingsWindowController::requestSnippetDeletion(const QString& id) {
    if (auto uuid = uuidOf(id)) snippetEditor_->pendingDeletion = parts_.model.services().snippetStore->snippet(*uuid);
}

void SettingsWindowController::deletePendingSnippet() {
    snippetEditor_->deletePending(*parts_.model.services().snippetStore);
    refresh();
}

void SettingsWindowController::setShortcutField(const QString& field, const QString& text) {
    std::string* target = field == "title"     ? &shortcutEditor_->title
                          : field == "aliases" ? &shortcutEditor_->aliases
                          : field == "url"     ? &shortcutEditor_->url
                                               : nullptr;
    if (target) *target = text.toStdString();
}

void SettingsWindowController::saveWebsiteShortcut() {
    shortcutEditor_->save(parts_.model, *parts_.model.services().websiteShortcutStore);
    refresh();
}

void SettingsWindowController::clearShortcutEditor() {
    shortcutEditor_->clear();
    refresh();
}

void SettingsWindowController::editWebsiteShortcut(const QString& id) {
    for (const WebsiteShortcut& shortcut : parts_.model.services().websiteShortcutStore->customShortcuts()) {
        if (shortcut.id == id.toStdString()) {
            shortcutEditor_->beginEditing(shortcut);
            break;
        }
    }
    refresh();
}

void SettingsWindowController::requestShortcutDeletion(const QString& id) {
    for (const WebsiteShortcut& shortcut : parts_.model.services().websiteShortcutStore->customShortcuts()) {
        if (shortcut.id == id.toStdString()) {
            shortcutEditor_->pendingDeletion = shortcut;
            return;
        }
    }
}

void SettingsWindowController::deletePendingShortcut() {
    shortcutEditor_->deletePending(parts_.model, *parts_.model.services().websiteShortcutStore);
    refresh();
}

void SettingsWindowController::cancelPendingDeletions() {
    snippetEditor_->pendingDeletion.reset();
    shortcutEditor_->pendingDeletion.reset();
}

void SettingsWindowController::editResultAliases(const QString& id) {
    for (const SearchResultItem& row : parts_.model.state().results.get()) {
        if (row.id == id.toStdString()) {
            parts_.model.editAliases(row);
            return;
        }
    }
}

void SettingsWindowController::clearResultAliases(const QString& id) {
    parts_.model.services().aliasStore->setAliases({}, id.toStdString());
    parts_.model.showNotice("别名已清除");
}

}  // namespace tavrin
