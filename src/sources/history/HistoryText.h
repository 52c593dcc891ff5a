#pragma once
// Texts kept in the histories: queries, expressions and results.
//
// A kept text is at most 500 user-perceived characters (grapheme clusters,
// so an emoji or a letter with its accents counts once). Two queries are the
// same query when they are canonically equivalent (NFC), case and width
// still counting. Pure functions; any thread; invalid UTF-8 never crashes
// (it is compared byte by byte).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

inline constexpr std::size_t kHistoryTextLimit = 500;

// The first 500 characters of `text`.
std::string historyText(std::string_view text);

// `query` trimmed of white space and line breaks and cut to 500 characters;
// nothing when only white space is left.
std::optional<std::string> historyQuery(std::string_view query);

bool isSameHistoryQuery(std::string_view a, std::string_view b);

}  // namespace tavrin
