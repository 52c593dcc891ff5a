#pragma once
// The user's own website shortcuts and their file "website-shortcuts-v1.json"
// (a JSON array of shortcut records, by default in the "Tavrin" data folder).
//
// No name key belongs to two shortcuts, counting the built-ins: add and
// update refuse a clash with `duplicateAlias`, and loading drops an entry
// whose names clash with a built-in or an earlier entry (the first in file
// order wins). Loading also drops entries marked built-in or failing the
// shortcut's checks, rebuilding each entry from its template (or page) so
// that stored data is validated like typed data. The list is sorted by title
// in natural order after loading and after every change.
//
// A file that cannot be read or decoded (one bad entry spoils the file) is
// kept: it is set aside as a numbered "website-shortcuts-v1.json.broken"
// copy, `statusMessage` says so and the list starts empty. When that copy
// cannot be made the file stays and every change is refused with
// `unreadableFilePreserved` until the next launch. A missing file is simply
// an empty list.
//
// Changes are written at once (atomically, mode 0600 from the temporary
// file's creation on) and then `onChange` runs. A change whose write the
// disk refuses stands in memory, and its write stays pending until the disk
// takes it (platform::writeFileAtomicallyOrLater).
//
// Main thread only; observers and `onChange` run on it.

#include "core/observation/Observable.h"
#include "sources/web/StoreFile_p.h"
#include "sources/web/WebsiteShortcut.h"
#include "sources/web/WebsiteShortcutStoreError.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class WebsiteShortcutStore {
public:
    static constexpr std::string_view fileName = "website-shortcuts-v1.json";

    // Loads at once. Without a folder, the "Tavrin" folder under
    // $XDG_DATA_HOME is used.
    explicit WebsiteShortcutStore(std::optional<std::filesystem::path> directory = std::nullopt);

    const std::vector<WebsiteShortcut>& customShortcuts() const { return customShortcuts_.get(); }
    Observable<std::vector<WebsiteShortcut>>& customShortcutsObservable() { return customShortcuts_; }
    // A sentence for the user when the file could not be read; none otherwise.
    Observable<std::optional<std::string>>& statusMessage() { return statusMessage_; }
    const std::filesystem::path& fileURL() const { return file_.path(); }

    // Called after every successful add, update and delete.
    std::function<void()> onChange;

    // The alias field as typed: split at "," "，" "、" ";" "；" and line
    // breaks, pieces trimmed, empty ones dropped.
    static std::set<std::string> parseAliases(std::string_view text);

    // Refuses a shortcut one of whose names (by key) another shortcut has;
    // the shortcuts with `excludingID` do not count.
    std::expected<void, WebsiteShortcutError> validateUniqueNames(const WebsiteShortcut& shortcut,
                                                                  std::optional<std::string_view> excludingID = std::nullopt) const;

    std::expected<WebsiteShortcut, WebsiteShortcutStoreFailure> addShortcut(std::string_view title, std::string_view aliasesText,
                                                                           std::string_view urlText);
    std::expected<void, WebsiteShortcutStoreFailure> updateShortcut(std::string_view id, std::string_view title,
                                                                   std::string_view aliasesText, std::string_view urlText);
    // Removes every user shortcut with this id; an unknown id changes and
    // writes nothing.
    std::expected<void, WebsiteShortcutStoreFailure> deleteShortcut(std::string_view id);

    // Reads the file again (see above); `onChange` is not called.
    void load();
    std::expected<void, WebsiteShortcutStoreFailure> save();

    bool isPreservingUnreadableFile() const { return preservingUnreadableFile_; }

private:
    std::expected<void, WebsiteShortcutStoreFailure> commit(std::vector<WebsiteShortcut> shortcuts);

    web_detail::StoreFile file_;
    Observable<std::vector<WebsiteShortcut>> customShortcuts_;
    Observable<std::optional<std::string>> statusMessage_;
    bool preservingUnreadableFile_ = false;
};

}  // namespace tavrin
