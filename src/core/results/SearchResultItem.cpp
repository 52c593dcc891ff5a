/*
 * Works out what a row allows from its kind, URL and identifier prefix, and hashes the row.
 * isLocalFileResult is the base test: isCopyableFile narrows it to files and folders, and
 * fileMenuActions returns an empty list when it fails. isPersonalizable stands apart and looks at
 * kind and prefix, not at the URL. Answers are computed on each call, so they follow changes to
 * the fields.
 */
#include "core/results/SearchResultItem.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/results/HashCombine.h"
#include "core/results/ResultIdPrefix.h"

namespace tavrin {
namespace {

bool isFileOrFolder(SearchResultKind kind) {
    return kind == SearchResultKind::file || kind == SearchResultKind::folder;
}

// Rows that stand for something outside the user's own items, or that are
// rebuilt from the query each time: never learned, pinned or aliased.
constexpr std::array<std::string_view, 6> kNonPersonalizablePrefixes = {
    ResultIdPrefix::directPath,      ResultIdPrefix::websiteShortcut,   ResultIdPrefix::systemSetting,
    ResultIdPrefix::browserBookmark, ResultIdPrefix::standardDirectory, ResultIdPrefix::webSearch,
};

}  // namespace

bool SearchResultItem::isLocalFileResult() const {
    // has_value comes first so that the URL is read only when present. A file URL alone is not
    // enough: bookmarks and website shortcuts are ruled out even when they hold one.
    return url.has_value() && url->isFileURL() && kind != SearchResultKind::browserBookmark &&
           !id.starts_with(ResultIdPrefix::websiteShortcut) &&
           !id.starts_with(ResultIdPrefix::browserBookmark);
}

bool SearchResultItem::isPersonalizable() const {
    if (kind == SearchResultKind::action || kind == SearchResultKind::browserBookmark) return false;
    // Identifiers starting with "web:" do not match the "web-search:" entry, so this test lets
    // them through.
    return std::ranges::none_of(kNonPersonalizablePrefixes,
                                [this](std::string_view prefix) { return id.starts_with(prefix); });
}

bool SearchResultItem::isCopyableFile() const {
    return isFileOrFolder(kind) && isLocalFileResult();
}

std::vector<ResultFileMenuAction> SearchResultItem::fileMenuActions() const {
    if (!isLocalFileResult()) return {};
    std::vector<ResultFileMenuAction> actions = {ResultFileMenuAction::preview, ResultFileMenuAction::details,
                                                 ResultFileMenuAction::reveal};
    // Pushed between reveal and copyPath to keep the menu order. A local row of another kind gets
    // the other four actions.
    if (isFileOrFolder(kind)) actions.push_back(ResultFileMenuAction::copyFile);
    actions.push_back(ResultFileMenuAction::copyPath);
    return actions;
}

}  // namespace tavrin

std::size_t std::hash<tavrin::SearchResultItem>::operator()(
    const tavrin::SearchResultItem& item) const noexcept {
    using tavrin::hashAppend;
    std::size_t seed = 0;
    hashAppend(seed, item.id);
    hashAppend(seed, item.title);
    hashAppend(seed, item.subtitle);
    hashAppend(seed, tavrin::toString(item.kind));
    hashAppend(seed, item.reason);
    hashAppend(seed, item.url);
    // Score and pin state take part, so the same result hashes differently once either changes.
    hashAppend(seed, item.score);
    hashAppend(seed, tavrin::toString(item.confidence));
    hashAppend(seed, item.contentModificationDate);
    hashAppend(seed, item.lastUsedDate);
    hashAppend(seed, item.isPinned);
    // Spells out the presence marker and value by hand, because the action is hashed by hashValue
    // and not by std::hash.
    tavrin::hashCombine(seed, item.action.has_value() ? 1 : 0);
    if (item.action) tavrin::hashCombine(seed, tavrin::hashValue(*item.action));
    hashAppend(seed, item.actionSystemImage);
    hashAppend(seed, item.isActionExecutable);
    hashAppend(seed, item.actionFailureReason);
    return seed;
}
