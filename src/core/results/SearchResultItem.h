#pragma once
// One row of the result list, as every search source hands it to the search
// model. A value: a step that changes a row (pinning, usage learning, command
// decorations) builds a new row. Identity for lists and selection is `id`,
// which starts with a ResultIdPrefix.
//
// Equality and std::hash cover all fifteen fields in declaration order, so
// rows that differ only in `isPinned` or `actionFailureReason` differ.
// A row without an action has no action, no symbol, no failure reason and
// `isActionExecutable` true (the defaults). Sources always build rows with
// `isPinned` false.
//
// The row tests read only the row; pure, any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/BoxedOptional.h"
#include "core/results/LocalSearchAction.h"
#include "core/results/ResultFileMenuAction.h"
#include "core/results/SearchResultKind.h"
#include "core/text/SearchMatchConfidence.h"
#include "core/url/Url.h"

namespace tavrin {

struct SearchResultItem {
    std::string id;
    std::string title;
    std::string subtitle;  // path, host or description
    SearchResultKind kind = SearchResultKind::information;
    std::string reason;  // why the row is shown; user-visible
    std::optional<Url> url;
    std::int64_t score = 0;  // higher comes first
    SearchMatchConfidence confidence = SearchMatchConfidence::direct;
    std::optional<std::chrono::system_clock::time_point> contentModificationDate;
    std::optional<std::chrono::system_clock::time_point> lastUsedDate;
    bool isPinned = false;
    // Runs instead of opening `url`. Few rows have one: it is kept on the
    // heap so that a row stays small to move and sort.
    BoxedOptional<LocalSearchAction> action;
    std::optional<std::string> actionSystemImage;
    bool isActionExecutable = true;
    std::optional<std::string> actionFailureReason;

    bool operator==(const SearchResultItem&) const = default;

    // A file or folder on this machine: a file URL, and neither a bookmark
    // nor a website shortcut.
    bool isLocalFileResult() const;
    // Whether use is recorded and boosted, and the row can be pinned (and,
    // for applications, files and folders, given aliases).
    bool isPersonalizable() const;
    // A local file or folder that can itself go on the clipboard.
    bool isCopyableFile() const;
    // preview, details, reveal, [copyFile for files and folders], copyPath;
    // empty for anything that is not a local file row.
    std::vector<ResultFileMenuAction> fileMenuActions() const;
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::SearchResultItem> {
    std::size_t operator()(const tavrin::SearchResultItem& item) const noexcept;
};
