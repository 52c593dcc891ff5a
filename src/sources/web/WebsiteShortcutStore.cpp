/*
 * Keeps the user's website shortcuts in memory and mirrors them to a JSON file. load() fills the
 * list and the status message from that file; add, update and delete copy the list, alter the copy
 * and hand it to commit(), which sorts, publishes, saves and notifies in that order.
 * preservingUnreadableFile_ links the two sides: load() sets it when a damaged file could not be
 * copied aside, and save() then refuses to write over it. Name clashes are judged on
 * websiteNameKey() values, not on aliases as typed.
 */
#include "sources/web/WebsiteShortcutStore.h"

#include "core/base/Uuid.h"
#include "core/text/NaturalOrder.h"
#include "core/text/WhitespaceTrimming.h"
#include "core/files/DataFolders.h"

#include <algorithm>
#include <array>

namespace tavrin {
namespace {

// Titles are ordered the way the Chinese interface lists names (Latin
// letters ignoring case, digits by value, Chinese by pinyin), whatever the
// process locale is; a POSIX locale would put every capital first.
constexpr std::string_view titleOrderLocale = "zh_Hans_CN";

// The environment is consulted only when no folder is given.
std::filesystem::path storeFolder(const std::optional<std::filesystem::path>& directory) {
    return directory ? *directory : platform::DataFolders::fromEnvironment().tavrinSupport();
}

constexpr std::string_view preservedAndCopiedMessage = "快捷网站读取失败，已把原文件备份为 .broken，没有覆盖。";

// Separators of the alias field: , ， 、 ; ； and the line-break characters.
constexpr std::array<std::string_view, 11> aliasSeparators = {",", "，", "、", ";", "；", "\n", "\r", "\v", "\f",
                                                              "\u2028", "\u2029"};

// The sort is stable, so shortcuts whose titles compare equal keep their order; one appended by
// addShortcut lands after its equals.
void sortByTitle(std::vector<WebsiteShortcut>& shortcuts) {
    std::stable_sort(shortcuts.begin(), shortcuts.end(), [](const WebsiteShortcut& a, const WebsiteShortcut& b) {
        return localizedStandardCompare(a.title, b.title, titleOrderLocale) < 0;
    });
}

// Reads the aliases and not the title. Aliases that fold to the same key give one entry, so the
// result can be smaller than the alias set.
std::set<std::string> nameKeys(const WebsiteShortcut& shortcut) {
    std::set<std::string> keys;
    for (const std::string& alias : shortcut.aliases) keys.insert(websiteNameKey(alias));
    return keys;
}

// Rebuilds a stored entry through the same checks as typed input.
std::optional<WebsiteShortcut> rebuilt(const WebsiteShortcut& stored) {
    // The template wins when an entry has one, since it is the address form that make() has to
    // check again.
    const std::string address = stored.urlTemplate ? *stored.urlTemplate : stored.url.text();
    auto shortcut = WebsiteShortcut::make(stored.id, stored.title, stored.aliases, address);
    if (!shortcut) return std::nullopt;
    return std::move(*shortcut);
}

}  // namespace

WebsiteShortcutStore::WebsiteShortcutStore(std::optional<std::filesystem::path> directory)
    : file_(storeFolder(directory) / fileName) {
    // Runs in the body because load() uses the list, the status message and the flag, which are
    // declared after file_ and must be constructed first.
    load();
}

// Each round cuts at the earliest separator of any kind. "a，b;;c" gives "a" (cut at byte 1, width
// 3), then "b", then an empty piece that is dropped, then "c". The set merges identical pieces
// only; aliases that differ as text but share a key both stay.
std::set<std::string> WebsiteShortcutStore::parseAliases(std::string_view text) {
    std::set<std::string> aliases;
    while (true) {
        // npos is the largest size_t, so a separator that is not found can never pass `at < cut`,
        // and cut stays npos when none is left.
        std::size_t cut = std::string_view::npos;
        std::size_t width = 0;
        for (const std::string_view separator : aliasSeparators) {
            const auto at = text.find(separator);
            if (at < cut) cut = at, width = separator.size();
        }
        const std::string_view piece = trimmingWhitespaceAndNewlines(text.substr(0, cut));
        if (!piece.empty()) aliases.insert(std::string(piece));
        if (cut == std::string_view::npos) return aliases;
        // The width is in bytes (3 for "，"), so the rest starts on a whole UTF-8 character.
        text.remove_prefix(cut + width);
    }
}

std::expected<void, WebsiteShortcutError> WebsiteShortcutStore::validateUniqueNames(const WebsiteShortcut& shortcut,
                                                                                    std::optional<std::string_view> excludingID) const {
    // Gathers the keys of the built-ins and the custom list first, then looks up each alias. The
    // shortcut's own keys are not added, so two of its aliases with the same key do not clash with
    // each other.
    std::set<std::string> used;
    for (const auto* list : {&WebsiteShortcut::builtIns(), &customShortcuts_.get()}) {
        for (const WebsiteShortcut& other : *list) {
            // Without this skip an update that keeps an alias would clash with its own stored
            // entry.
            if (excludingID && other.id == *excludingID) continue;
            used.merge(nameKeys(other));
        }
    }
    // Aliases come in set order, so with several clashes the error names the first in that order,
    // not the first typed.
    for (const std::string& alias : shortcut.aliases) {
        if (used.contains(websiteNameKey(alias))) return std::unexpected(WebsiteShortcutError::duplicateAlias(alias));
    }
    return {};
}

void WebsiteShortcutStore::load() {
    // Every entry must decode for the read to count as good; the loop below relies on this when it
    // dereferences fromJson() unchecked. An empty array passes.
    const auto read = file_.read([](const nlohmann::json& array) {
        return std::all_of(array.begin(), array.end(),
                           [](const nlohmann::json& entry) { return WebsiteShortcut::fromJson(entry).has_value(); });
    });
    using State = web_detail::StoreFileRead::State;
    // Once the damaged file is kept aside, a new one may be written.
    preservingUnreadableFile_ = read.state == State::preserved && !read.copiedAside;
    if (read.state == State::preserved) {
        statusMessage_.set(read.copiedAside ? std::string(preservedAndCopiedMessage)
                                            : describe(WebsiteShortcutStoreError::unreadableFilePreserved));
        // Empties the list on a repeated load too, so shortcuts from an earlier read do not linger
        // beside the failure message.
        customShortcuts_.set({});
        return;
    }
    statusMessage_.set(std::nullopt);
    if (read.state == State::missing) return;

    // Seeded with the built-in keys before any entry is looked at, which is why a built-in wins
    // every clash.
    std::set<std::string> used;
    for (const WebsiteShortcut& builtIn : WebsiteShortcut::builtIns()) used.merge(nameKeys(builtIn));
    std::vector<WebsiteShortcut> accepted;
    for (const nlohmann::json& entry : read.array) {
        const WebsiteShortcut stored = *WebsiteShortcut::fromJson(entry);
        // Entries skipped in this loop stay in the file for now, but the next successful save
        // writes the accepted list alone and so removes them.
        if (stored.isBuiltIn) continue;
        auto shortcut = rebuilt(stored);
        if (!shortcut) continue;
        std::set<std::string> keys = nameKeys(*shortcut);
        // One shared key drops the whole entry, and its other keys are not reserved. With entries
        // {x}, {x, y} and {y}, the second is dropped and the third is still accepted.
        const bool clashes = std::any_of(keys.begin(), keys.end(), [&](const std::string& key) { return used.contains(key); });
        if (clashes) continue;
        used.merge(keys);
        accepted.push_back(std::move(*shortcut));
    }
    // Sorted only after the loop, because file order decides who wins a clash, and before set(),
    // so the published list is already in its final order.
    sortByTitle(accepted);
    customShortcuts_.set(std::move(accepted));
}

std::expected<void, WebsiteShortcutStoreFailure> WebsiteShortcutStore::save() {
    // A write here would replace the damaged file, of which no copy exists.
    if (preservingUnreadableFile_) return std::unexpected(WebsiteShortcutStoreError::unreadableFilePreserved);
    nlohmann::json array = nlohmann::json::array();
    for (const WebsiteShortcut& shortcut : customShortcuts_.get()) array.push_back(shortcut.toJson());
    if (auto written = file_.write(array); !written) return std::unexpected(written.error());
    return {};
}

// Callers must check preservingUnreadableFile_ beforehand: the result of save() is dropped here,
// so its refusal would go unnoticed and the call would still report success.
std::expected<void, WebsiteShortcutStoreFailure> WebsiteShortcutStore::commit(std::vector<WebsiteShortcut> shortcuts) {
    sortByTitle(shortcuts);
    // Must come before save(), which writes whatever customShortcuts_ holds.
    customShortcuts_.set(std::move(shortcuts));
    // A write the disk refuses stays pending and is written once the disk
    // takes it; the application tells the user about the refusal. The
    // change stands meanwhile, so it is not lost with the run.
    (void)save();
    // Calling an empty std::function would throw, hence the test. By now the new list is already
    // published, so the callback can read it.
    if (onChange) onChange();
    return {};
}

std::expected<WebsiteShortcut, WebsiteShortcutStoreFailure> WebsiteShortcutStore::addShortcut(std::string_view title,
                                                                                              std::string_view aliasesText,
                                                                                              std::string_view urlText) {
    if (preservingUnreadableFile_) return std::unexpected(WebsiteShortcutStoreError::unreadableFilePreserved);
    auto shortcut = WebsiteShortcut::make("custom:" + Uuid::random().toString(), title, parseAliases(aliasesText), urlText);
    if (!shortcut) return std::unexpected(shortcut.error());
    if (auto unique = validateUniqueNames(*shortcut); !unique) return std::unexpected(unique.error());
    std::vector<WebsiteShortcut> shortcuts = customShortcuts_.get();
    // Copied rather than moved, because the shortcut is returned to the caller below.
    shortcuts.push_back(*shortcut);
    if (auto committed = commit(std::move(shortcuts)); !committed) return std::unexpected(committed.error());
    return *shortcut;
}

std::expected<void, WebsiteShortcutStoreFailure> WebsiteShortcutStore::updateShortcut(std::string_view id, std::string_view title,
                                                                                     std::string_view aliasesText,
                                                                                     std::string_view urlText) {
    if (preservingUnreadableFile_) return std::unexpected(WebsiteShortcutStoreError::unreadableFilePreserved);
    // A reference into the live list, as is the iterator found from it. Both hold until commit()
    // replaces the list, so the position is taken as an offset and applied to a copy first.
    const auto& current = customShortcuts_.get();
    const auto found = std::find_if(current.begin(), current.end(), [&](const WebsiteShortcut& s) { return s.id == id; });
    if (found == current.end()) return std::unexpected(WebsiteShortcutStoreError::notFound);
    auto shortcut = WebsiteShortcut::make(id, title, parseAliases(aliasesText), urlText);
    if (!shortcut) return std::unexpected(shortcut.error());
    if (auto unique = validateUniqueNames(*shortcut, id); !unique) return std::unexpected(unique.error());
    std::vector<WebsiteShortcut> shortcuts = current;
    shortcuts[static_cast<std::size_t>(found - current.begin())] = std::move(*shortcut);
    return commit(std::move(shortcuts));
}

std::expected<void, WebsiteShortcutStoreFailure> WebsiteShortcutStore::deleteShortcut(std::string_view id) {
    std::vector<WebsiteShortcut> shortcuts = customShortcuts_.get();
    // Erases from a copy, leaving the live list alone until commit(). An unknown id counts as
    // success, and since this is tested before the preserved-file refusal it succeeds in that
    // state too.
    if (std::erase_if(shortcuts, [&](const WebsiteShortcut& s) { return s.id == id; }) == 0) return {};
    if (preservingUnreadableFile_) return std::unexpected(WebsiteShortcutStoreError::unreadableFilePreserved);
    return commit(std::move(shortcuts));
}

}  // namespace tavrin
