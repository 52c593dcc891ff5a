#pragma once
// The subtitle of a content hit: about `limit` characters of the file's text
// around the first occurrence of the query, white space collapsed, with "…"
// where the text goes on.
//
//   content "a   b\n\nc", query "b", limit 150   ->  "a b c"
//   hit at character 200 of 1000, limit 150      ->  "…" + characters 150..299 + "…"
//   query absent from the text                   ->  the first 150 characters (+ "…")
//   no content                                   ->  "系统索引显示正文命中“<query>”"
//
// The window starts limit / 3 characters before the hit. The query is found
// case-, diacritic- and width-insensitively; positions count characters
// (grapheme clusters). Pure; any thread; linear in the content.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

std::string contentHitSnippet(const std::optional<std::string>& content, std::string_view query, std::size_t limit);

}  // namespace tavrin
