/*
 * Presents the web page of the settings: the search engine choice, the editor for the user's own
 * engines, and bookmark import. Engine and bookmark data live in stores whose changes rebuild the
 * view; drafts and the browser and profile names live in page objects that announce nothing, so
 * their methods refresh by hand. Bookmark support is optional, and each bookmark method checks the
 * pointer it uses before acting. Most of those methods only pass the call on, and the result comes
 * back through the subscriptions.
 */
#include "settings/WebPageModel.h"

#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "model/SearchAppModel.h"
#include "settings/BookmarkImportSections.h"
#include "settings/WebSettingsPage.h"
#include "sources/bookmarks/BrowserBookmarkLibraryStore.h"
#include "sources/web/WebSearchEngineStore.h"

#include <algorithm>
#include <array>

namespace tavrin::settings {

namespace {

using nlohmann::json;

// Ids reach QML as text and come back the same way; text that is no valid UUID gives an empty
// optional, which the callers treat as nothing to do.
std::optional<Uuid> webPageUuidOf(const QString& text) { return Uuid::fromString(text.toStdString()); }

}  // namespace

// The bookmark store and the file chooser may each be null. The model does not own the store but
// keeps a plain pointer to it, so the store has to outlive the model.
WebPageModel::WebPageModel(AppLocalization& localization, SearchAppModel& model, BrowserBookmarkLibraryStore* bookmarks,
                           platform::FileChooser* fileChooser)
    : SettingsPageModel(localization),
      model_(model),
      bookmarks_(bookmarks),
      editor_(std::make_unique<WebEngineEditor>()) {
    refreshOn(model_.state().webEngine);
    refreshOn(model_.services().webSearchEngineStore->customEnginesObservable());
    // The import page needs both the store and the chooser. With only one of them bookmarkPage_
    // stays null and the view has no bookmark part, even if the store exists.
    if (BrowserBookmarkLibraryStore* store = bookmarks_; store && fileChooser) {
        bookmarkPage_ = std::make_unique<BookmarkImportPage>(*store, *fileChooser, localization);
        // Each property the bookmark view depends on is followed separately, so one store
        // operation that changes several of them can rebuild the view several times.
        refreshOn(store->entries);
        refreshOn(store->pending);
        refreshOn(store->phase);
        refreshOn(store->statusMessage);
        refreshOn(store->hasError);
        refreshOn(store->hasLoaded);
        refreshOn(store->discoveredCandidates);
        refreshOn(store->selectedCandidateIDs);
        refreshOn(store->batchPreviews);
        refreshOn(store->candidateMessages);
    }
    // Must come after the import page is created, or the first view would lack its bookmark part.
    refresh();
}

WebPageModel::~WebPageModel() = default;

json WebPageModel::build() {
    const WebSearchEngine current = model_.state().webEngine.get();
    const auto& custom = model_.services().webSearchEngineStore->customEngines();
    // The picker and the rows are computed from the same custom engines and the same current
    // engine, so the selected entry and the "in use" mark agree within one view.
    const WebEnginePicker picker = webEnginePicker(custom, current);
    json engines = json::array();
    for (const auto& engine : picker.engines) engines.push_back({{"id", engine.id}, {"title", engine.displayTitle(l10n_)}});
    json rows = json::array();
    for (const auto& row : webEngineRows(custom, current)) {
        rows.push_back({{"id", row.engine.id},
                        {"title", row.engine.title},
                        {"template", row.engine.urlTemplate},
                        {"inUse", row.inUse},
                        {"deleteLabel", formatPlaceholders(l10n_.localized("删除 %@"), std::array{row.engine.title})}});
    }
    const WebEngineEditor& editor = *editor_;
    return {{"engines", std::move(engines)},
            {"selectedIndex", picker.selected ? static_cast<int>(*picker.selected) : -1},
            {"rows", std::move(rows)},
            {"editor",
             {{"header", l10n_.localized(editor.header())},
              {"saveTitle", l10n_.localized(editor.saveTitle())},
              {"editing", editor.editingID().has_value()},
              {"title", editor.draftTitle()},
              {"template", editor.draftTemplate()},
              {"message", composed(editor.validationMessage())}}},
            {"bookmarks", bookmarksJson()}};
}

json WebPageModel::bookmarksJson() const {
    // The whole bookmark part is null without an import page, which QML can test. Past this line
    // bookmarks_ is not null, because the constructor creates the page only with a store.
    if (!bookmarkPage_) return nullptr;
    // The drawing rules work on a state taken from the store once, so all the parts below describe
    // the same moment.
    const BookmarkImportView v = bookmarkImportView(BookmarkLibraryState::of(*bookmarks_));
    json candidates = json::array();
    for (const auto& row : v.candidates) {
        const std::array label{row.browserName, row.profileName};
        candidates.push_back({{"id", row.id.toString()},
                              {"name", row.displayName},
                              {"selectable", row.selectable},
                              {"selected", row.selected},
                              {"checkboxLabel", formatPlaceholders(l10n_.localized("选择 %@ %@"), label)},
                              {"status", l10n_.localized(row.statusText)},
                              {"statusTint", row.statusTint},
                              {"message", composed(row.message)},
                              {"showsExport", row.showsExportButton},
                              {"exportEnabled", row.exportEnabled}});
    }
    // Stays null unless a preview waits for confirmation; null and an object with a count of zero
    // are different cases for QML.
    json pending = nullptr;
    if (v.pending) {
        json sample = json::array();
        for (const auto& line : v.pending->sample) sample.push_back({{"title", line.title}, {"detail", line.detail}});
        // Two numbers go into one sentence, which countText cannot do with its single count, so
        // they are formatted first and filled in together. Their order must match the
        // placeholders: unsafe first, duplicates second.
        const std::array skipped{numberText(v.pending->skippedUnsafe), numberText(v.pending->skippedDuplicates)};
        pending = {{"source", v.pending->displayName},
                   {"count", countText("%d 条", v.pending->count)},
                   {"replacement", v.pending->replacedCount
                                       ? json(countText("当前来源已有 %d 条；确认后将整体替换为本次预览，取消则保留旧索引。",
                                                        *v.pending->replacedCount))
                                       : json(nullptr)},
                   {"skipped", formatPlaceholders(l10n_.localized("跳过不安全或不支持的网址 %d 条 · 合并完全重复 %d 条"), skipped)},
                   {"isEmpty", v.pending->isEmpty},
                   {"sample", std::move(sample)},
                   {"confirmEnabled", v.pending->confirmEnabled},
                   {"cancelEnabled", v.pending->cancelEnabled}};
    }
    json batch = json::array();
    for (const auto& row : v.batch) {
        batch.push_back({{"name", row.displayName},
                         {"count", countText("%d 条", row.count)},
                         {"skipped", row.skipped > 0 ? json(countText("跳过 %d 条", row.skipped)) : json(nullptr)}});
    }
    json entries = json::array();
    for (const auto& row : v.entries) {
        using Form = BookmarkEntryRow::Form;
        entries.push_back({{"id", row.id.toString()},
                           {"form", row.form == Form::reading ? "reading" : row.form == Form::stopped ? "stopped" : "notLoaded"},
                           {"name", row.form == Form::notLoaded ? l10n_.localized(row.displayName) : row.displayName},
                           {"count", countText("%d 条", row.count)},
                           {"detail", row.detailComposed ? l10n_.localizedComposite(row.detail) : l10n_.localized(row.detail)},
                           {"actionsEnabled", row.actionsEnabled},
                           {"refreshEnabled", row.refreshEnabled},
                           {"retryEnabled", row.retryEnabled},
                           {"revokeEnabled", row.revokeEnabled}});
    }
    // With three sources selected the Chinese title reads "预览所选来源（3）". The number is filled in
    // after the lookup, so one translation serves every count.
    const std::array selected{numberText(v.selectedCount)};
    return {{"findEnabled", v.findEnabled},
            {"showsSelectAll", v.showsSelectAll},
            {"candidates", std::move(candidates)},
            {"previewSelectedTitle", formatPlaceholders(l10n_.localized("预览所选来源（%d）"), selected)},
            {"previewSelectedEnabled", v.previewSelectedEnabled},
            {"manualChoiceEnabled", v.manualChoiceEnabled},
            {"browser", bookmarkPage_->browserName()},
            {"profile", bookmarkPage_->profileName()},
            {"showsCancel", v.showsCancel},
            {"showsRetryLoad", v.showsRetryLoad},
            {"phaseText", l10n_.localized(v.phaseText)},
            {"busy", !v.phaseText.empty()},
            {"status", composed(v.status)},
            {"statusTint", v.statusTint},
            {"pending", std::move(pending)},
            {"batch", std::move(batch)},
            {"entries", std::move(entries)},
            {"clearEnabled", v.clearEnabled}};
}

void WebPageModel::shown() {
    // Loading is started when the page is first needed, not in the constructor. The refresh after
    // it also runs without a bookmark store, for the engine part.
    if (bookmarks_) bookmarks_->loadIfNeeded();
    refresh();
}

void WebPageModel::hidden() {
    // Saving and clearing run on; a read, a check or a waiting preview ends.
    if (bookmarks_ && bookmarks_->canCancel()) bookmarks_->cancel();
    // Drafts are dropped after the cancel and before the single refresh, so the rebuilt view shows
    // both the ended operation and the emptied editors.
    editor_->reset();
    if (bookmarkPage_) bookmarkPage_->reset();
    refresh();
}

void WebPageModel::selectWebEngine(const QString& id) {
    const auto& custom = model_.services().webSearchEngineStore->customEngines();
    // Looks the id up in the same picker list that build offers, so built-in and custom engines
    // are both found. The loop reads a data member of the temporary picker, which keeps the picker
    // alive; a getter returning a reference would not do so before C++23.
    for (const WebSearchEngine& engine : webEnginePicker(custom, model_.state().webEngine.get()).engines) {
        if (engine.id == id.toStdString()) {
            // Choosing the current engine again does nothing, which spares the model a change
            // without effect.
            if (engine != model_.state().webEngine.get()) model_.setWebEngine(engine);
            return;
        }
    }
}

void WebPageModel::openShortcutSettings() {
    // Sets the section only when it differs, so going to the section already open causes no new
    // announcement.
    if (model_.state().settingsSection.get() != SettingsSection::shortcuts) {
        model_.state().settingsSection.set(SettingsSection::shortcuts);
    }
}

// Drafts are stored without a refresh, here and for the template, so typing does not rebuild the
// page. The view catches up at the next rebuild.
void WebPageModel::setWebEngineDraftTitle(const QString& title) { editor_->setDraftTitle(title.toStdString()); }

void WebPageModel::setWebEngineDraftTemplate(const QString& urlTemplate) {
    editor_->setDraftTemplate(urlTemplate.toStdString());
}

void WebPageModel::saveWebEngine() {
    editor_->save(model_);
    // The editor's message and drafts are not observed, so a refused save would stay invisible
    // without this.
    refresh();
}

void WebPageModel::cancelWebEngineEdit() {
    editor_->cancel();
    refresh();
}

void WebPageModel::editWebEngine(const QString& id) {
    for (const WebSearchEngine& engine : model_.services().webSearchEngineStore->customEngines()) {
        if (engine.id == id.toStdString()) editor_->edit(engine);
    }
    refresh();
}

void WebPageModel::deleteWebEngine(const QString& id) {
    const auto& custom = model_.services().webSearchEngineStore->customEngines();
    const auto found = std::ranges::find(custom, id.toStdString(), &WebSearchEngine::id);
    if (found == custom.end()) return;
    // A copy, because removing the engine can change the list that found points into, and the
    // reference would then no longer be valid.
    const WebSearchEngine engine = *found;
    editor_->remove(model_, engine);
    refresh();
}

void WebPageModel::findBookmarkSources() {
    // No refresh follows: the candidates and the phase are among the properties followed in the
    // constructor.
    if (bookmarks_) bookmarks_->discoverSources();
}

void WebPageModel::selectAllBookmarkSources() {
    if (bookmarks_) bookmarks_->selectAllCandidates();
}

void WebPageModel::deselectAllBookmarkSources() {
    if (bookmarks_) bookmarks_->deselectAllCandidates();
}

void WebPageModel::setBookmarkSourceSelected(const QString& id, bool selected) {
    // The store takes the new state first and the id second, the reverse of this method's order.
    if (auto uuid = webPageUuidOf(id); uuid && bookmarks_) bookmarks_->setSelected(selected, *uuid);
}

void WebPageModel::previewSelectedBookmarkSources() {
    if (bookmarks_) bookmarks_->previewSelectedCandidates();
}

void WebPageModel::setBookmarkBrowser(const QString& name) {
    if (!bookmarkPage_) return;
    // The name is kept by the import page, not the store, so no subscription reports it and the
    // refresh below is needed.
    bookmarkPage_->setBrowserName(name.toStdString());
    refresh();
}

void WebPageModel::setBookmarkProfile(const QString& name) {
    if (!bookmarkPage_) return;
    bookmarkPage_->setProfileName(name.toStdString());
    refresh();
}

void WebPageModel::chooseBookmarkFile(const QString& replacingID) {
    if (!bookmarkPage_) return;
    // An empty id means a new source; a valid one names the source whose bookmarks the file
    // replaces. Text that is neither opens no chooser, so a damaged id cannot turn a replacement
    // into a new import.
    if (replacingID.isEmpty()) {
        bookmarkPage_->chooseBookmarkFile();
    } else if (auto uuid = webPageUuidOf(replacingID)) {
        bookmarkPage_->chooseBookmarkFile(*uuid);
    }
}

void WebPageModel::chooseExportedBookmarkHTML(const QString& candidateID) {
    if (auto uuid = webPageUuidOf(candidateID); uuid && bookmarkPage_) bookmarkPage_->chooseExportedHTML(*uuid);
}

void WebPageModel::cancelBookmarkImport() {
    if (bookmarks_) bookmarks_->cancel();
}

void WebPageModel::retryBookmarkLoading() {
    // The same call as in shown, so retrying and showing the page share one way into loading.
    if (bookmarks_) bookmarks_->loadIfNeeded();
}

void WebPageModel::confirmPendingBookmarks() {
    if (bookmarks_) bookmarks_->commitPending();
}

void WebPageModel::confirmBookmarkBatch() {
    if (bookmarks_) bookmarks_->commitBatch();
}

void WebPageModel::refreshBookmarkSource(const QString& id) {
    if (auto uuid = webPageUuidOf(id); uuid && bookmarks_) bookmarks_->refreshSource(*uuid);
}

void WebPageModel::setBookmarkReadingEnabled(const QString& id, bool enabled) {
    if (auto uuid = webPageUuidOf(id); uuid && bookmarks_) bookmarks_->setReadingEnabled(enabled, *uuid);
}

void WebPageModel::reloadBookmarkSource(const QString& id) {
    if (auto uuid = webPageUuidOf(id); uuid && bookmarks_) bookmarks_->reloadSource(*uuid);
}

void WebPageModel::requestBookmarkRevoke(const QString& id) {
    // Revoking takes two steps. The confirming call carries no id, so the import page has to
    // remember it from here until the revoke is confirmed or cancelled.
    if (auto uuid = webPageUuidOf(id); uuid && bookmarkPage_) bookmarkPage_->requestRevoke(*uuid);
}

void WebPageModel::confirmBookmarkRevoke() {
    if (bookmarkPage_) bookmarkPage_->confirmRevoke();
}

void WebPageModel::cancelBookmarkRevoke() {
    if (bookmarkPage_) bookmarkPage_->cancelRevoke();
}

void WebPageModel::clearAllBookmarks() {
    // Goes straight to the store, without a request and confirm pair like the one for revoking; a
    // question to the user has to come before this call.
    if (bookmarks_) bookmarks_->clearAll();
}

}  // namespace tavrin::settings
