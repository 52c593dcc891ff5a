#pragma once
// A typed path: an absolute path, a path under the home folder written with
// "~", or a file URL, resolved to an existing item.
//
//   looksLikePath("~")            true     looksLikePath("~user/x")  false
//   looksLikePath(" \"/tmp\" ")   true     looksLikePath("FILE:///") true
//
// Paths are bytes: nothing here assumes UTF-8. Reads the file system in
// `resolve`; any thread.

#include "core/results/SearchResultItem.h"
#include "core/url/Url.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

struct DirectPathTarget {
    Url url;  // the standardised file URL of an existing item
    SearchResultKind kind = SearchResultKind::file;

    // Without the first and last character when both are the same quote
    // (" or '); nothing for empty text or a single quote character.
    static std::optional<std::string> strippingMatchingQuotes(std::string_view text);
    static bool looksLikePath(std::string_view text);
    static std::optional<DirectPathTarget> resolve(std::string_view query, const std::filesystem::path& homeDirectory);

    // The row that opens the item (id "direct-path:" + path, score 2000).
    SearchResultItem searchResult() const;

    bool operator==(const DirectPathTarget&) const = default;
};

}  // namespace tavrin
