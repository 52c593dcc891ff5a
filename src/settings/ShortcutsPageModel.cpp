/*
 * Connects the shortcuts page's QML to the two editors, the stores and the palette's results.
 * Invokable methods change an editor or a store, and build then reads all of them again into one
 * JSON view. Store changes reach the view through the subscriptions made in the constructor; the
 * editors announce nothing, so methods that change what they show call refresh themselves.
 * Deleting takes two calls: a request that remembers the entry, then a delete or a cancel.
 */
#include "settings/ShortcutsPageModel.h"

#include "core/i18n/AppLocalization.h"
#include "core/i18n/PlaceholderFormat.h"
#include "core/stores/AliasStore.h"
#include "model/SearchAppModel.h"
#include "settings/ShortcutsPage.h"
#include "sources/commands/SnippetStore.h"
#include "sources/web/WebsiteShortcutStore.h"

#include <array>

namespace tavrin::settings {

using nlohmann::json;

// The editors are created in the initialiser list because build dereferences both. The first
// refresh stands here, last, and not in the base class: during the base constructor the virtual
// build of this class cannot be reached yet.
ShortcutsPageModel::ShortcutsPageModel(AppLocalization& localization, SearchAppModel& model)
    : SettingsPageModel(localization),
      model_(model),
      snippetEditor_(std::make_unique<SnippetEditor>()),
      shortcutEditor_(std::make_unique<WebsiteShortcutEditor>()) {
    auto& services = model_.services();
    refreshOn(services.snippetStore->snippets);
    refreshOn(services.websiteShortcutStore->customShortcutsObservable());
    refreshOn(services.aliasStore->aliasesByID);
    // The palette's results are followed too, so the alias rows change with each new search even
    // while the settings window shows this page.
    refreshOn(model_.state().results);
    refresh();
}

ShortcutsPageModel::~ShortcutsPageModel() = default;

json ShortcutsPageModel::build() {
    auto& services = model_.services();
    json snippets = json::array();
    for (const LocalSnippet& entry : services.snippetStore->snippets.get()) {
        snippets.push_back({{"id", entry.id.toString()},
                            {"title", entry.title},
                            {"body", entry.body},
                            {"aliases", aliasListText(entry.aliases)}});
    }
    json shortcuts = json::array();
    for (const WebsiteShortcut& entry : services.websiteShortcutStore->customShortcuts()) {
        shortcuts.push_back({{"id", entry.id},
                             {"title", entry.title},
                             {"address", entry.urlTemplate.value_or(entry.url.text())},
                             {"names", formatPlaceholders(l10n_.localized("名称与别名：%@"),
                                                          std::array{aliasListText(entry.aliases)})}});
    }
    json results = json::array();
    // Only rows that pass the filter get here, at most eight, and they are applications, files or
    // folders. That is why the last branch of the kind text below can stand for folders without a
    // test.
    for (const SearchResultItem& row : aliasManagedResults(model_.state().results.get())) {
        const std::vector<std::string> aliases = services.aliasStore->aliases(row.id);
        std::string joined;
        // Aliases "a" and "b" become "a、b". With no aliases the text stays empty and the row shows
        // the localised placeholder instead, with hasAliases false for QML to tell the two apart.
        for (const std::string& alias : aliases) joined += (joined.empty() ? "" : "、") + alias;
        results.push_back({{"id", row.id},
                           {"title", row.title},
                           {"symbol", row.kind == SearchResultKind::application ? "app.fill" : "folder"},
                           {"kind", l10n_.localizedInContext("结果种类", row.kind == SearchResultKind::application ? "应用"
                                                                : row.kind == SearchResultKind::file      ? "文件"
                                                                                                          : "文件夹")},
                           {"hasAliases", !aliases.empty()},
                           {"aliases", aliases.empty() ? l10n_.localized("未设置别名") : joined}});
    }
    const SnippetEditor& snippet = *snippetEditor_;
    const WebsiteShortcutEditor& site = *shortcutEditor_;
    // Without a menu command provider the access counts as not allowed. No subscription covers
    // this value; it is read again at each rebuild, among them the one when the page is shown.
    return {{"accessibilityAllowed", services.menuCommandProvider && services.menuCommandProvider->accessibilityStatus()},
            {"snippetEditor",
             {{"editing", snippet.editingID().has_value()},
              {"title", snippet.title},
              {"aliases", snippet.aliases},
              {"body", snippet.body},
              {"message", composed(snippet.message())}}},
            {"snippets", std::move(snippets)},
            {"shortcutEditor",
             {{"editing", site.editingID().has_value()},
              {"title", site.title},
              {"aliases", site.aliases},
              {"url", site.url},
              {"message", composed(site.message())}}},
            {"websiteShortcuts", std::move(shortcuts)},
            {"aliasResults", std::move(results)}};
}

// The pending deletions are reset one by one because clear does not touch them; a deletion asked
// for before leaving could otherwise still be confirmed later. The refresh comes last so that the
// view shows the emptied editors.
void ShortcutsPageModel::hidden() {
    snippetEditor_->clear();
    snippetEditor_->pendingDeletion.reset();
    shortcutEditor_->clear();
    shortcutEditor_->pendingDeletion.reset();
    refresh();
}

void ShortcutsPageModel::openAccessibilitySettings() { model_.openAccessibilitySettings(); }

// Takes typed text into the editor without a refresh, so a keystroke does not rebuild the page;
// the view keeps the older text until the next rebuild. An unknown field name is ignored.
void ShortcutsPageModel::setSnippetField(const QString& field, const QString& text) {
    std::string* target = field == "title"     ? &snippetEditor_->title
                          : field == "aliases" ? &snippetEditor_->aliases
                          : field == "body"    ? &snippetEditor_->body
                                               : nullptr;
    if (target) *target = text.toStdString();
}

void ShortcutsPageModel::saveSnippet() {
    snippetEditor_->save(*model_.services().snippetStore);
    // Needed even when the store has announced its change: that rebuild ran during the save,
    // before the editor cleared its fields or set its message.
    refresh();
}

void ShortcutsPageModel::clearSnippetEditor() {
    snippetEditor_->clear();
    refresh();
}

void ShortcutsPageModel::editSnippet(const QString& id) {
    // An id that does not parse, or that the store no longer has, leaves the editor with what it
    // held.
    if (auto uuid = Uuid::fromString(id.toStdString())) {
        if (auto snippet = model_.services().snippetStore->snippet(*uuid)) snippetEditor_->beginEditing(*snippet);
    }
    refresh();
}

void ShortcutsPageModel::requestSnippetDeletion(const QString& id) {
    if (auto uuid = Uuid::fromString(id.toStdString())) {
        // Keeps a copy of the snippet, not a reference into the store. There is no refresh, as the
        // view does not contain the pending deletion.
        snippetEditor_->pendingDeletion = model_.services().snippetStore->snippet(*uuid);
    }
}

void ShortcutsPageModel::deletePendingSnippet() {
    snippetEditor_->deletePending(*model_.services().snippetStore);
    refresh();
}

void ShortcutsPageModel::setShortcutField(const QString& field, const QString& text) {
    std::string* target = field == "title"     ? &shortcutEditor_->title
                          : field == "aliases" ? &shortcutEditor_->aliases
                          : field == "url"     ? &shortcutEditor_->url
                                               : nullptr;
    if (target) *target = text.toStdString();
}

void ShortcutsPageModel::saveWebsiteShortcut() {
    shortcutEditor_->save(model_, *model_.services().websiteShortcutStore);
    refresh();
}

void ShortcutsPageModel::clearShortcutEditor() {
    shortcutEditor_->clear();
    refresh();
}

void ShortcutsPageModel::editWebsiteShortcut(const QString& id) {
    for (const WebsiteShortcut& shortcut : model_.services().websiteShortcutStore->customShortcuts()) {
        if (shortcut.id == id.toStdString()) {
            // The editor copies the fields it needs, so the loop's reference is not kept beyond
            // this call.
            shortcutEditor_->beginEditing(shortcut);
            break;
        }
    }
    refresh();
}

void ShortcutsPageModel::requestShortcutDeletion(const QString& id) {
    for (const WebsiteShortcut& shortcut : model_.services().websiteShortcutStore->customShortcuts()) {
        if (shortcut.id == id.toStdString()) {
            // The copy carries the built-in flag and the id, which deletePending reads after the
            // page has confirmed.
            shortcutEditor_->pendingDeletion = shortcut;
            return;
        }
    }
}

void ShortcutsPageModel::deletePendingShortcut() {
    shortcutEditor_->deletePending(model_, *model_.services().websiteShortcutStore);
    refresh();
}

void ShortcutsPageModel::cancelPendingDeletions() {
    snippetEditor_->pendingDeletion.reset();
    shortcutEditor_->pendingDeletion.reset();
}

void ShortcutsPageModel::editResultAliases(const QString& id) {
    // Searches the palette's results as they are now, not the rows of the last view. If the result
    // has gone in the meantime, nothing happens.
    for (const SearchResultItem& row : model_.state().results.get()) {
        if (row.id == id.toStdString()) {
            model_.editAliases(row);
            return;
        }
    }
}

void ShortcutsPageModel::clearResultAliases(const QString& id) {
    // An empty set of names takes the aliases away. The rebuild comes from the subscription to
    // aliasesByID, so no refresh is called here.
    model_.services().aliasStore->setAliases({}, id.toStdString());
    model_.showNotice("别名已清除");
}

}  // namespace tavrin::settings
