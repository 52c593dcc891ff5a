/*
 * Holds the editing logic behind the shortcuts page, apart from Qt. In both editors editingID_
 * decides what save does: empty adds an entry, set changes the one it names. beginEditing loads an
 * entry and sets the id; a successful save ends in clear, which drops it, so the next save adds
 * again. A refusal returns before clear and leaves the fields and the id in place with a message.
 */
#include "settings/ShortcutsPage.h"

#include "model/SearchAppModel.h"
#include "sources/commands/SnippetStore.h"
#include "sources/commands/SnippetStoreError.h"
#include "sources/web/WebsiteShortcutStore.h"

#include <array>
#include <chrono>

namespace tavrin::settings {

namespace {

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
    std::string out;
    for (const std::string& name : names) {
        // The separator depends on the text so far, not on the position, so an empty first name
        // adds no separator: "" and "b" give "b".
        if (!out.empty()) out += separator;
        out += name;
    }
    return out;
}

}  // namespace

// The set gives the sorted order. With the title "Mail" and the names "Mail", "m" and "box", the
// field shows "box，m".
std::string aliasFieldText(const std::set<std::string>& aliases, const std::string& title) {
    std::vector<std::string> others;
    for (const std::string& alias : aliases) {
        if (alias != title) others.push_back(alias);
    }
    return joined(others, "，");
}

std::string aliasListText(const std::set<std::string>& aliases) {
    return joined(std::vector<std::string>(aliases.begin(), aliases.end()), "、");
}

std::vector<SearchResultItem> aliasManagedResults(const std::vector<SearchResultItem>& results) {
    static constexpr std::array kExcluded = {"direct-path:",         "website-shortcut:",   "system-setting:",
                                             "browser-bookmark:",    "standard-directory:", "web-search:"};
    std::vector<SearchResultItem> kept;
    for (const SearchResultItem& row : results) {
        // The limit counts rows kept, not rows looked at, so excluded rows before them do not use
        // up the eight places. The palette's order is kept.
        if (kept.size() == 8) break;
        if (row.kind != SearchResultKind::application && row.kind != SearchResultKind::file &&
            row.kind != SearchResultKind::folder) {
            continue;
        }
        bool excluded = false;
        for (std::string_view prefix : kExcluded) excluded = excluded || row.id.starts_with(prefix);
        if (!excluded) kept.push_back(row);
    }
    return kept;
}

void SnippetEditor::save(SnippetStore& store) {
    if (!editingID_) {
        // The store checks and normalises the fields first; the limit and the name collision are
        // tested on its result, before the list is touched.
        auto made = store.validatedSnippet(Uuid::random(), std::chrono::system_clock::now(), title, aliases, body);
        if (!made) {
            message_ = describe(made.error());
            return;
        }
        if (store.snippets.get().size() >= SnippetStore::maximumSnippetCount) {
            message_ = describe(SnippetStoreError::tooManySnippets);
            return;
        }
        if (store.hasNameCollision(made->aliases)) {
            message_ = describe(SnippetStoreError::duplicateAlias);
            return;
        }
        // Copied before the change, because mutate alters the live list and a failed write has to
        // put this state back.
        const std::vector<LocalSnippet> before = store.snippets.get();
        store.snippets.mutate([&](std::vector<LocalSnippet>& all) { all.push_back(*made); });
        store.save();
        // The outcome of the save is read from the store's status text: any text there counts as a
        // failure. The list is then restored in memory, with no second save.
        if (const auto failure = store.statusMessage.get()) {
            store.snippets.set(before);
            message_ = *failure;
            return;
        }
    } else {
        const std::vector<LocalSnippet> before = store.snippets.get();
        // A refused update returns with its own error, before the status text is looked at.
        if (auto updated = store.update(*editingID_, title, aliases, body); !updated) {
            message_ = describe(updated.error());
            return;
        }
        if (const auto failure = store.statusMessage.get()) {
            store.snippets.set(before);
            message_ = *failure;
            return;
        }
    }
    clear();
}

// pendingDeletion is left alone here; a caller that wants it gone must reset it separately.
void SnippetEditor::clear() {
    editingID_.reset();
    title.clear();
    aliases.clear();
    body.clear();
    message_.reset();
}

void SnippetEditor::beginEditing(const LocalSnippet& snippet) {
    editingID_ = snippet.id;
    title = snippet.title;
    aliases = aliasFieldText(snippet.aliases, snippet.title);
    body = snippet.body;
    message_.reset();
}

void SnippetEditor::deletePending(SnippetStore& store) {
    if (!pendingDeletion) return;
    // The id is copied first, since the reset destroys the snippet it is read from.
    const Uuid id = pendingDeletion->id;
    pendingDeletion.reset();
    store.snippets.mutate([&](std::vector<LocalSnippet>& all) { std::erase_if(all, [&](const auto& s) { return s.id == id; }); });
    store.save();
    // Otherwise the editor would go on editing a snippet that is no longer in the list, and its
    // save would aim at a missing id.
    if (editingID_ == id) clear();
}

void WebsiteShortcutEditor::save(SearchAppModel& model, WebsiteShortcutStore& store) {
    if (!editingID_) {
        if (auto added = store.addShortcut(title, aliases, url); !added) {
            message_ = describe(added.error());
            return;
        }
        model.showNotice("已添加快捷网站");
    } else {
        if (auto updated = store.updateShortcut(*editingID_, title, aliases, url); !updated) {
            message_ = describe(updated.error());
            return;
        }
        model.showNotice("已更新快捷网站");
    }
    clear();
}

void WebsiteShortcutEditor::clear() {
    editingID_.reset();
    title.clear();
    aliases.clear();
    url.clear();
    message_.reset();
}

void WebsiteShortcutEditor::beginEditing(const WebsiteShortcut& shortcut) {
    editingID_ = shortcut.id;
    title = shortcut.title;
    aliases = aliasFieldText(shortcut.aliases, shortcut.title);
    // A search template is shown as the user wrote it; only a shortcut without one shows its plain
    // address.
    url = shortcut.urlTemplate.value_or(shortcut.url.text());
    message_.reset();
}

void WebsiteShortcutEditor::deletePending(SearchAppModel& model, WebsiteShortcutStore& store) {
    if (!pendingDeletion) return;
    const WebsiteShortcut shortcut = *pendingDeletion;
    pendingDeletion.reset();
    // The refusal comes before the store is asked, and the editor's fields stay as they are.
    if (shortcut.isBuiltIn) {
        message_ = "内置快捷网站不能删除。";
        return;
    }
    if (auto deleted = store.deleteShortcut(shortcut.id); !deleted) {
        message_ = describe(deleted.error());
    } else {
        message_.reset();
        model.showNotice("已删除快捷网站");
    }
    if (editingID_ == shortcut.id) clear();
}

}  // namespace tavrin::settings
