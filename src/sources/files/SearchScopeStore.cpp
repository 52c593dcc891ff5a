/*
 * Keeps the user's included and excluded folders, loads them from preferences and derives the
 * URLs, paths and scope roots from them. The constructor decodes both lists; add and remove change
 * them in memory, save writes them back and notifyChange tells the listener. Derived lists are
 * cached until a write to either folder list drops them. A stored value that cannot be decoded is
 * held aside and blocks writing of its own list until discardUnreadableList moves it to another
 * key. Outcomes are reported through statusMessage.
 */
#include "sources/files/SearchScopeStore.h"

#include "core/text/Utf8.h"
#include "platform/files/FolderBookmark.h"
#include "sources/files/StandardizedPath.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <system_error>

namespace tavrin {
namespace fs = std::filesystem;
namespace {

// The resolved path of a folder's bookmark; nothing when it does not resolve.
std::optional<std::string> resolvedPath(const ScopedFolder& folder) {
    auto path = platform::resolveFolderBookmark(folder.bookmarkData);
    if (!path) return std::nullopt;
    return std::move(*path);
}

std::string lastPathComponent(std::string_view path) {
    const std::string standardized = standardizedPath(path);
    if (standardized == "/") return standardized;
    const auto slash = standardized.rfind('/');
    return slash == std::string::npos ? standardized : standardized.substr(slash + 1);
}

// A path that was not valid UTF-8 reads back from the stored JSON with U+FFFD
// in its place; the bookmark still holds its bytes.
void restoreExactPath(ScopedFolder& folder) {
    auto recorded = platform::folderBookmarkPath(folder.bookmarkData);
    // The recorded path is taken only if its lossy form equals the stored text, so a bookmark
    // recorded for some other path cannot replace it. For instance, /a/ plus the byte FF is stored
    // as /a/ plus U+FFFD and gets its FF back here.
    if (recorded && *recorded != folder.fallbackPath && lossyUtf8(*recorded) == folder.fallbackPath) {
        folder.fallbackPath = std::move(*recorded);
    }
}

}  // namespace

// localization_ takes *ownLocalization_ when the caller passes none, so ownLocalization_ has to be
// declared before it: members are initialised in declaration order, whatever this list says.
SearchScopeStore::SearchScopeStore(platform::Preferences& defaults, Options options)
    : defaults_(defaults),
      builtinRoots_(std::move(options.builtinRoots)),
      ownLocalization_(options.localization ? nullptr : std::make_unique<AppLocalization>(defaults)),
      localization_(options.localization ? *options.localization : *ownLocalization_),
      folderChooser_(std::move(options.folderChooser)),
      homeDirectory_(std::move(options.homeDirectory)) {
    includedFolders.set(loadList(includedKey, unreadableIncluded_));
    excludedFolders.set(loadList(excludedKey, unreadableExcluded_));
    includeRecentlyUsedItems_.set(defaults_.boolean(includeRecentlyUsedItemsKey).value_or(false));
    if (unreadableIncluded_ || unreadableExcluded_) statusMessage.set(kStoredListUnreadable);
    includedWrites_ = includedFolders.onWrite([this] { dropCaches(); });
    excludedWrites_ = excludedFolders.onWrite([this] { dropCaches(); });
}

SearchScopeStore::~SearchScopeStore() = default;

// No stored value means an empty list and no error. A value that is present but gives no bytes or
// does not decode is moved into `unreadableValue`, where writeList finds it and refuses to
// overwrite it.
std::vector<ScopedFolder> SearchScopeStore::loadList(std::string_view key,
                                                     std::optional<nlohmann::json>& unreadableValue) {
    auto raw = defaults_.value(key);
    if (!raw) return {};
    auto bytes = defaults_.data(key);
    auto folders = bytes ? decodeScopedFolders(*bytes) : std::nullopt;
    if (!folders) {
        unreadableValue = std::move(*raw);
        return {};
    }
    for (auto& folder : *folders) restoreExactPath(folder);
    return std::move(*folders);
}

void SearchScopeStore::dropCaches() {
    includedURLCache_.reset();
    excludedPathCache_.reset();
    scopeRootCache_.reset();
}

void SearchScopeStore::notifyChange() const {
    if (onChange_) onChange_();
}

std::vector<Url> SearchScopeStore::includedURLs() const {
    if (includedURLCache_) return *includedURLCache_;
    std::vector<Url> urls;
    for (const auto& folder : includedFolders.get()) {
        // A folder whose bookmark does not resolve is left out here but stays in the list.
        if (auto url = resolvedURL(folder)) urls.push_back(std::move(*url));
    }
    includedURLCache_ = urls;
    return urls;
}

std::vector<std::string> SearchScopeStore::excludedPaths() const {
    if (excludedPathCache_) return *excludedPathCache_;
    std::vector<std::string> paths;
    for (const auto& folder : excludedFolders.get()) {
        auto path = resolvedPath(folder);
        // Unlike an included folder, an excluded one falls back to its recorded path, so the
        // exclusion still holds when the bookmark does not resolve.
        paths.push_back(path ? standardizedPath(*path) : folder.fallbackPath);
    }
    excludedPathCache_ = paths;
    return paths;
}

std::vector<LocalSearchScopeRoot> SearchScopeStore::scopeRoots() const {
    if (scopeRootCache_) return *scopeRootCache_;
    std::vector<LocalSearchScopeRoot> roots = builtinRoots_ ? builtinRoots_() : std::vector<LocalSearchScopeRoot>{};
    std::set<std::string> seenPaths;
    for (const auto& root : roots) {
        // Seeding with the built-in paths keeps a user folder equal to one of them from being
        // listed twice. Only equal paths are dropped; a folder inside a built-in root remains a
        // root of its own.
        seenPaths.insert(standardizedFilePath(root.url).value_or(root.url.path()));
    }
    for (const auto& folder : includedFolders.get()) {
        auto path = resolvedPath(folder);
        if (!path) continue;
        std::string standardized = standardizedPath(*path);
        if (!seenPaths.insert(standardized).second) continue;
        // Taken from the recorded path, so the name stays the same if the bookmark now resolves
        // elsewhere.
        std::string name = lossyUtf8(lastPathComponent(folder.fallbackPath));
        roots.push_back({.id = "custom:" + folder.id.toLowerString(),
                         .displayName = name,
                         .url = Url::fromFilePath(standardized),
                         .aliases = {name}});
    }
    scopeRootCache_ = roots;
    return roots;
}

void SearchScopeStore::chooseFolder(bool excluded, std::optional<fs::path> startFolder) {
    if (!folderChooser_) return;
    platform::FolderChooserRequest request{
        .buttonTitle = localization_.localized(excluded ? kExcludePrompt : kIncludePrompt),
        .message = localization_.localized(excluded ? kExcludeMessage : kIncludeMessage),
        .startFolder = startFolder.value_or(fs::path())};
    // The chooser may answer after this store is gone. alive_ goes with the store, so the callback
    // must test the weak pointer before it touches `this`.
    std::weak_ptr<bool> alive = alive_;
    folderChooser_->chooseFolders(request, [this, alive, excluded](std::optional<std::vector<fs::path>> chosen) {
        if (alive.expired() || !chosen) return;
        std::string refusals;
        for (const auto& path : *chosen) {
            if (add(Url::fromFilePath(path.native()), excluded)) continue;
            if (!refusals.empty()) refusals += "\n";
            // add leaves its reason in statusMessage, which a later refusal overwrites, so it is
            // collected right away.
            refusals += kNotAddedPrefix + lastPathComponent(path.native()) + "」：" + statusMessage.get().value_or("");
        }
        // Saved once for the whole selection, and before the final message is set, because a
        // failing save sets statusMessage itself.
        const bool saved = save();
        if (refusals.empty() && saved) {
            statusMessage.set(excluded ? kExcludedLocationsUpdated : kSearchLocationsUpdated);
        } else {
            if (!saved) refusals += (refusals.empty() ? "" : "\n") + std::string(kSaveRefusedUnreadable);
            statusMessage.set(refusals);
        }
        notifyChange();
    });
}

// Changes the list in memory only; the caller saves and notifies. On false both lists are
// unchanged and statusMessage holds the reason.
bool SearchScopeStore::add(const Url& folder, bool excluded) {
    const auto path = standardizedFilePath(folder);
    if (!path) {
        statusMessage.set(kBookmarkFailedPrefix + platform::describe(platform::FolderBookmarkError::notFolder));
        return false;
    }
    // Checked against both lists, so a folder cannot be added as included and excluded at once.
    const auto sameFolder = [&](const ScopedFolder& listed) { return listed.fallbackPath == *path; };
    if (std::ranges::any_of(includedFolders.get(), sameFolder) ||
        std::ranges::any_of(excludedFolders.get(), sameFolder)) {
        statusMessage.set(kAlreadyListed);
        return false;
    }
    auto bookmark = platform::makeFolderBookmark(*path);
    if (!bookmark) {
        statusMessage.set(kBookmarkFailedPrefix + platform::describe(bookmark.error()));
        return false;
    }
    ScopedFolder added{Uuid::random(), std::move(*bookmark), *path};
    auto& list = excluded ? excludedFolders : includedFolders;
    list.mutate([&](std::vector<ScopedFolder>& folders) { folders.push_back(std::move(added)); });
    return true;
}

bool SearchScopeStore::writeList(std::string_view key, const std::vector<ScopedFolder>& folders,
                                 const std::optional<nlohmann::json>& unreadableValue) {
    // A stored value we could not read is the user's, not ours to replace.
    if (unreadableValue) return false;
    // Encoding cannot fail: every text is made valid UTF-8 on the way out.
    defaults_.setData(key, bytesOf(encodeScopedFolders(folders)));
    return true;
}

bool SearchScopeStore::save() {
    // Both writes run before either result is looked at, so one unreadable list does not keep the
    // other from being stored.
    const bool included = writeList(includedKey, includedFolders.get(), unreadableIncluded_);
    const bool excluded = writeList(excludedKey, excludedFolders.get(), unreadableExcluded_);
    if (included && excluded) return true;
    statusMessage.set(kSaveRefusedUnreadable);
    return false;
}

void SearchScopeStore::discardUnreadableList(bool excluded) {
    auto& unreadable = excluded ? unreadableExcluded_ : unreadableIncluded_;
    if (!unreadable) return;
    // The old value is put under its own key before the block is lifted; only then can save write
    // the in-memory list. If the other list is unreadable too, save still returns false and its
    // refusal stays as the message, although this list has been written.
    defaults_.setValue(excluded ? excludedBrokenKey : includedBrokenKey, std::move(*unreadable));
    unreadable.reset();
    if (save()) statusMessage.set(kScopeUpdated);
    notifyChange();
}

void SearchScopeStore::remove(const Uuid& id, bool excluded) {
    auto& list = excluded ? excludedFolders : includedFolders;
    // An unknown id removes nothing, yet the save and the notification still happen.
    list.mutate([&](std::vector<ScopedFolder>& folders) {
        std::erase_if(folders, [&](const ScopedFolder& folder) { return folder.id == id; });
    });
    if (save()) statusMessage.set(kScopeUpdated);
    notifyChange();
}

void SearchScopeStore::setIncludeRecentlyUsedItems(bool include) {
    if (include == includeRecentlyUsedItems_.get()) return;
    includeRecentlyUsedItems_.set(include);
    // Written straight to its own key, so the setting is stored even when a folder list is
    // unreadable.
    defaults_.setBoolean(includeRecentlyUsedItemsKey, include);
    statusMessage.set(include ? kRecentlyUsedOn : kRecentlyUsedOff);
    notifyChange();
}

std::optional<Url> SearchScopeStore::resolvedURL(const ScopedFolder& folder) {
    auto path = resolvedPath(folder);
    if (!path) return std::nullopt;
    return Url::fromFilePath(*path);
}

bool SearchScopeStore::canReadProtectedUserFolders() const {
    if (!homeDirectory_.empty()) return canReadProtectedUserFolders(homeDirectory_);
    const char* home = std::getenv("HOME");
    return canReadProtectedUserFolders(fs::path(home ? home : "/"));
}

bool SearchScopeStore::canReadProtectedUserFolders(const fs::path& homeDirectory) {
    static constexpr std::array<std::string_view, 6> kNames = {"Desktop", "Documents", "Downloads",
                                                               "Videos",  "Music",     "Pictures"};
    for (const auto name : kNames) {
        const fs::path folder = homeDirectory / name;
        std::error_code error;
        // A missing folder is skipped, so a home with none of the six counts as readable.
        if (!fs::is_directory(folder, error)) continue;
        // Reading to the end catches a failure partway as well as one on opening, where the
        // iterator is already at its end and only `error` tells.
        fs::directory_iterator entries(folder, error);
        while (!error && entries != fs::directory_iterator()) entries.increment(error);
        if (error) return false;
    }
    return true;
}

}  // namespace tavrin
