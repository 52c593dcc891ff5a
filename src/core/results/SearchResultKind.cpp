/*
 * Maps result kinds to their stored names and back through one table, so both directions agree.
 * Each lookup is a linear scan of that table.
 */
#include "core/results/SearchResultKind.h"

#include <array>
#include <utility>

namespace tavrin {
namespace {

// The count is explicit: raised without a matching entry, it would add a pair of `application` and
// an empty name, which the text lookup would then accept.
constexpr std::array<std::pair<SearchResultKind, std::string_view>, 8> kNames = {{
    {SearchResultKind::application, "application"},
    {SearchResultKind::systemSetting, "systemSetting"},
    {SearchResultKind::browserBookmark, "browserBookmark"},
    {SearchResultKind::file, "file"},
    {SearchResultKind::folder, "folder"},
    {SearchResultKind::webAction, "webAction"},
    {SearchResultKind::action, "action"},
    {SearchResultKind::information, "information"},
}};

}  // namespace

std::string_view toString(SearchResultKind kind) {
    for (const auto& [k, name] : kNames) {
        if (k == kind) return name;
    }
    // Reached only by a kind missing from the table.
    return {};
}

std::optional<SearchResultKind> searchResultKindFromString(std::string_view text) {
    for (const auto& [k, name] : kNames) {
        if (name == text) return k;
    }
    return std::nullopt;
}

}  // namespace tavrin
