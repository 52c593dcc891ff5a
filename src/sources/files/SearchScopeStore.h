#pragma once
// The folders the user added to the local search (included: places outside
// the home folder, such as other disks or shared folders), the folders left
// out of every search (excluded), and the "include recently used items"
// switch.
//
// Stored in the user defaults:
//   "searchScopes.included.v1"                  data: JSON array (ScopedFolder.h)
//   "searchScopes.excluded.v1"                  data: JSON array
//   "searchScopes.includeRecentlyUsedItems.v1"  Boolean, absent = false
// Each folder is kept as a folder bookmark plus the standardised path it had
// when it was added; that path is its identity for duplicate checks, the
// path an excluded folder keeps excluding while its bookmark does not
// resolve, and the source of a custom location's name.
//
// A stored list that cannot be read loads as an empty list and sets
// `statusMessage`. Its stored value stays exactly as it is: saves leave that
// key alone (and say so) until the user discards the value with
// discardUnreadableList(), which keeps it under "<key>.broken" and then
// writes the list. So an unreadable list of excluded folders is never
// replaced behind the user's back by one that excludes less.
//
// Derived lists (includedURLs, excludedPaths, scopeRoots) resolve bookmarks,
// which touches the disk, so each is computed on its first read and kept
// until either folder list is written again (every write, from the store or
// from outside, drops them). A folder that starts or stops resolving later
// (a disk mounted, a folder removed) shows only after the next such write.
//
// Edits report their outcome in `statusMessage` as simplified Chinese, to be
// localised when shown; the chooser's own texts are localised here.
//
// Main thread only; reads and writes the preferences synchronously. No locks.

#include "core/i18n/AppLocalization.h"
#include "core/observation/Observable.h"
#include "core/observation/Subscription.h"
#include "core/preferences/Preferences.h"
#include "platform/workspace/FolderChooser.h"
#include "sources/files/ScopedFolder.h"
#include "sources/files/SearchScopeStoring.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class SearchScopeStore final : public SearchScopeStoring {
public:
    static constexpr std::string_view includedKey = "searchScopes.included.v1";
    static constexpr std::string_view excludedKey = "searchScopes.excluded.v1";
    static constexpr std::string_view includeRecentlyUsedItemsKey = "searchScopes.includeRecentlyUsedItems.v1";
    static constexpr std::string_view includedBrokenKey = "searchScopes.included.v1.broken";
    static constexpr std::string_view excludedBrokenKey = "searchScopes.excluded.v1.broken";

    static constexpr const char* kAlreadyListed = "该位置已经在搜索范围设置中。";
    static constexpr const char* kBookmarkFailedPrefix = "无法保存该位置的访问授权：";
    static constexpr const char* kScopeUpdated = "搜索范围已更新。";
    static constexpr const char* kRecentlyUsedOn = "已开启最近使用的项目。";
    static constexpr const char* kRecentlyUsedOff = "已关闭最近使用的项目。";
    static constexpr const char* kSearchLocationsUpdated = "搜索位置已更新。";
    static constexpr const char* kExcludedLocationsUpdated = "排除位置已更新。";
    static constexpr const char* kStoredListUnreadable =
        "无法读取已保存的搜索范围设置，暂按空列表处理；原设置保持不变，在你处理之前不会被覆盖。";
    static constexpr const char* kSaveRefusedUnreadable =
        "已保存的搜索范围设置无法读取，为免覆盖，这次更改没有保存。";
    // One line per folder a choice did not add: "未加入「<name>」：<reason>".
    static constexpr const char* kNotAddedPrefix = "未加入「";
    // The folder chooser's button and sentence, for added and excluded folders.
    static constexpr const char* kIncludePrompt = "加入搜索";
    static constexpr const char* kExcludePrompt = "排除";
    static constexpr const char* kIncludeMessage = "岚衡只建立名称与基础文件属性清单，不读取这些文件的正文。";
    static constexpr const char* kExcludeMessage = "排除后的目录不会出现在名称或内容搜索结果中。";

    struct Options {
        // The built-in locations (desktop, downloads, documents), asked again
        // whenever the roots are computed; none when not set.
        std::function<std::vector<LocalSearchScopeRoot>()> builtinRoots;
        // Translates the chooser's texts; the store makes its own over
        // `defaults` when none is given. Must outlive the store.
        AppLocalization* localization = nullptr;
        // The dialog behind chooseFolder(); without one, choosing changes
        // nothing, as if the user had cancelled.
        std::unique_ptr<platform::FolderChooser> folderChooser;
        // Whose usual folders canReadProtectedUserFolders() lists; $HOME
        // when empty.
        std::filesystem::path homeDirectory;
    };

    // Loads both lists and the switch. `defaults` must outlive the store.
    SearchScopeStore(platform::Preferences& defaults, Options options);
    ~SearchScopeStore() override;
    SearchScopeStore(const SearchScopeStore&) = delete;
    SearchScopeStore& operator=(const SearchScopeStore&) = delete;

    // In the order the folders were added. Writing either list from outside
    // (the settings page binds to them) is allowed and drops the caches; it
    // does not save.
    Observable<std::vector<ScopedFolder>> includedFolders;
    Observable<std::vector<ScopedFolder>> excludedFolders;
    // The outcome of the last edit; nothing at start unless a stored list
    // could not be read.
    Observable<std::optional<std::string>> statusMessage;

    // The included folders that resolve, in list order.
    std::vector<Url> includedURLs() const override;
    // Per excluded folder: its standardised resolved path, else its
    // `fallbackPath`.
    std::vector<std::string> excludedPaths() const override;
    // The built-in roots, then per included folder that resolves to a path
    // no earlier root has: id "custom:" + lower-case UUID, the last component
    // of its `fallbackPath` as name and only alias, the standardised URL.
    std::vector<LocalSearchScopeRoot> scopeRoots() const override;
    bool includeRecentlyUsedItems() const override { return includeRecentlyUsedItems_.get(); }
    // For binding; change it through setIncludeRecentlyUsedItems() only.
    Observable<bool>& includeRecentlyUsedItemsObservable() { return includeRecentlyUsedItems_; }
    void setOnChange(std::function<void()> callback) override { onChange_ = std::move(callback); }

    // Opens the folder chooser (starting in `startFolder` when given). On OK
    // adds each chosen folder in order, saves once and calls onChange once;
    // reports "搜索位置已更新。" or "排除位置已更新。" only when every folder
    // was added and saved, else one line per folder not added, with its
    // reason, and the save's refusal. Cancelling changes nothing and
    // reports nothing.
    void chooseFolder(bool excluded, std::optional<std::filesystem::path> startFolder = std::nullopt) override;
    std::size_t includedFolderCount() const override { return includedFolders.get().size(); }
    std::size_t excludedFolderCount() const override { return excludedFolders.get().size(); }
    // Over the folders of `Options::homeDirectory` (else $HOME).
    bool canReadProtectedUserFolders() const override;
    // Adds one folder to the included or excluded list unless its
    // standardised path is already in either list or it cannot be
    // bookmarked (each refusal reported). Neither saves nor calls onChange.
    // True when added.
    bool add(const Url& folder, bool excluded);
    // Writes both lists to the preferences, except a list whose stored value
    // could not be read (reported). True when both were written.
    bool save();
    // Whether the stored value of a list could not be read and is kept.
    bool hasUnreadableList(bool excluded) const {
        return excluded ? unreadableExcluded_.has_value() : unreadableIncluded_.has_value();
    }
    // The user's decision to give up an unreadable stored list: its value is
    // kept under "<key>.broken" and the list as it stands now is saved.
    void discardUnreadableList(bool excluded);
    // Removes every folder with `id` from one list, saves, reports
    // "搜索范围已更新。" and calls onChange, even when no folder had `id`.
    void remove(const Uuid& id, bool excluded);
    // A new value is stored, reported and announced through onChange; the
    // current value does nothing at all.
    void setIncludeRecentlyUsedItems(bool include);

    // The folder's URL while its bookmark resolves; the settings page marks
    // an included folder without one as needing to be chosen again.
    static std::optional<Url> resolvedURL(const ScopedFolder& folder);
    // Whether every one of the user's usual folders under `homeDirectory`
    // ("Desktop", "Documents", "Downloads", "Videos", "Music", "Pictures")
    // that exists as a folder can be listed. Reads the disk.
    static bool canReadProtectedUserFolders(const std::filesystem::path& homeDirectory);

private:
    std::vector<ScopedFolder> loadList(std::string_view key, std::optional<nlohmann::json>& unreadableValue);
    bool writeList(std::string_view key, const std::vector<ScopedFolder>& folders,
                   const std::optional<nlohmann::json>& unreadableValue);
    void dropCaches();
    void notifyChange() const;

    platform::Preferences& defaults_;
    std::function<std::vector<LocalSearchScopeRoot>()> builtinRoots_;
    std::unique_ptr<AppLocalization> ownLocalization_;
    AppLocalization& localization_;
    std::unique_ptr<platform::FolderChooser> folderChooser_;
    std::filesystem::path homeDirectory_;
    Observable<bool> includeRecentlyUsedItems_{false};
    std::function<void()> onChange_;
    // Stored values that could not be read, kept aside before the first save.
    std::optional<nlohmann::json> unreadableIncluded_;
    std::optional<nlohmann::json> unreadableExcluded_;

    mutable std::optional<std::vector<Url>> includedURLCache_;
    mutable std::optional<std::vector<std::string>> excludedPathCache_;
    mutable std::optional<std::vector<LocalSearchScopeRoot>> scopeRootCache_;
    // A chooser answer that arrives after the store is gone is dropped.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Subscription includedWrites_;
    Subscription excludedWrites_;
};

}  // namespace tavrin
