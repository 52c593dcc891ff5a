#pragma once
// A typed path: an absolute path, a path under the home folder written with
// "~", or a file URL, resolved to an existing item and offered as one row.
//
//   looksLikePath("~")             true    looksLikePath("~user/x")   false
//   looksLikePath(" \"/tmp\" ")    true    looksLikePath("./x")       false
//   looksLikePath("FILE:///tmp")   true    looksLikePath("\"\"")      false
//
// Resolution: trim white space and line breaks, strip one pair of matching
// quotes, then "~" is the home folder, "~/rest" is rest under the home folder
// (even when rest begins with "/"), "/..." is itself, and "file://..." must
// parse as a file URL. The path is standardised lexically ("." and ".."
// resolved, no link followed) and must name an existing item (links
// followed). A path that is not absolute after all this, or that holds a NUL
// byte, names nothing.
//
// Kind: a directory is a folder; a desktop entry (".desktop", any case),
// the form applications take here, is an application; anything else a file.
//
// Paths are bytes: nothing here assumes UTF-8; the row's texts are shown
// lossily, the URL keeps the bytes. `resolve` reads the file system; any
// thread.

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
    // (" or '); nothing for empty text or a single quote character; any
    // other text unchanged.
    static std::optional<std::string> strippingMatchingQuotes(std::string_view text);
    static bool looksLikePath(std::string_view text);
    static std::optional<DirectPathTarget> resolve(std::string_view query, const std::filesystem::path& homeDirectory);

    // The row that opens the item (id "direct-path:" + path, score 2000).
    SearchResultItem searchResult() const;

    bool operator==(const DirectPathTarget&) const = default;
};

}  // namespace tavrin
