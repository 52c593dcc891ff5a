#pragma once
// The shortcuts page's two editors (text snippets and the user's website
// shortcuts), their pending deletions, and the results whose aliases the
// page manages. Every change goes through the stores, which validate and
// save; the editors keep their fields and show the refusal when a change
// is refused or its file could not be written, and start over after a
// success. Texts are the Chinese sources (messages localised when drawn as
// composed sentences). Main thread only.

#include "core/base/Uuid.h"
#include "core/results/SearchResultItem.h"
#include "sources/commands/LocalSnippet.h"
#include "sources/web/WebsiteShortcut.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrin {
class SearchAppModel;
class SnippetStore;
class WebsiteShortcutStore;
}  // namespace tavrin

namespace tavrin::settings {

// The names of a snippet or shortcut other than its title, sorted, joined
// with the full-width comma: what its editor's alias field shows.
std::string aliasFieldText(const std::set<std::string>& aliases, const std::string& title);
// All its names, sorted, joined with "、": what its row shows.
std::string aliasListText(const std::set<std::string>& aliases);
// The current results that can carry aliases: applications, files and
// folders that are not addresses, shortcuts, settings, bookmarks, standard
// folders or web searches; the first eight.
std::vector<SearchResultItem> aliasManagedResults(const std::vector<SearchResultItem>& results);

class SnippetEditor {
public:
    const std::optional<Uuid>& editingID() const { return editingID_; }
    std::string title;
    std::string aliases;
    std::string body;
    const std::optional<std::string>& message() const { return message_; }
    std::optional<LocalSnippet> pendingDeletion;

    // Adds or changes the snippet. A refusal, or a save the file did not
    // take (the store's status line tells), keeps the fields and shows why;
    // a new snippet that could not be written leaves the list again, so the
    // list never shows what a restart would lose.
    void save(SnippetStore& store);
    void clear();
    void beginEditing(const LocalSnippet& snippet);
    // Deletes `pendingDeletion` (confirmed by the page).
    void deletePending(SnippetStore& store);

private:
    std::optional<Uuid> editingID_;
    std::optional<std::string> message_;
};

class WebsiteShortcutEditor {
public:
    const std::optional<std::string>& editingID() const { return editingID_; }
    std::string title;
    std::string aliases;
    std::string url;
    const std::optional<std::string>& message() const { return message_; }
    std::optional<WebsiteShortcut> pendingDeletion;

    void save(SearchAppModel& model, WebsiteShortcutStore& store);
    void clear();
    void beginEditing(const WebsiteShortcut& shortcut);
    void deletePending(SearchAppModel& model, WebsiteShortcutStore& store);

private:
    std::optional<std::string> editingID_;
    std::optional<std::string> message_;
};

}  // namespace tavrin::settings
