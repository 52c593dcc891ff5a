#pragma once
// Command mode: a local query whose first character, after white space, is
// ">" lists actions instead of searching. The rows come from four families,
// in this order before scoring:
//   - the two built-in actions (open the settings window, show the
//     calculation history);
//   - quick links: a website shortcut with a search address, or a web
//     search engine, named by one of its keywords and followed by white
//     space and an argument ("> google 天气 北京"), opened in the browser;
//   - the user's snippets;
//   - the menu commands of the front application, already matched by the
//     menu-command provider.
// Later entries with an id already seen are dropped; each entry is scored
// against the command text (the best of its title, aliases and keywords:
// equal 100, prefix 85, contained 65, every character present 35 for a
// text of two or more characters), entries scoring 0 are dropped, the rest
// sorted (score, then title in natural order, then id) and the best 12
// become rows scored 900 + their score. Nothing runs here: each row
// carries the action the search model performs when it is chosen.
//
// Pure functions of their arguments; any thread. Folding is done per
// comparison; the 12-row cap bounds the rows built.

#include "core/results/ActionDescriptor.h"
#include "core/results/SearchResultItem.h"
#include "core/websearch/WebSearchEngine.h"
#include "sources/commands/LocalSnippet.h"
#include "sources/commands/MenuCommand.h"
#include "sources/web/WebsiteShortcut.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

inline constexpr std::size_t actionCatalogLimit = 12;

// The rows for `query` as the search model holds it (with its ">"); empty
// when the query is not a command.
std::vector<SearchResultItem> actionCatalogResults(std::string_view query, std::span<const WebsiteShortcut> shortcuts,
                                                   std::span<const LocalSnippet> snippets,
                                                   std::span<const MenuCommand> menuCommands,
                                                   std::span<const WebSearchEngine> engines);

// The text after ">" (U+003E only), trimmed; nothing when the trimmed query
// does not begin with it. ">" alone gives the empty text.
std::optional<std::string> commandText(std::string_view query);

// Open the settings window; show the calculation history.
const std::vector<ActionDescriptor>& builtInActions();

// The argument that follows the longest matching keyword and white space;
// nothing when no keyword is followed by a non-empty argument.
std::optional<std::string> keywordArgument(std::string_view commandText, std::span<const std::string> keywords);

// The score of one entry for the command text (0 to 100).
std::int64_t actionScore(const ActionDescriptor& descriptor, std::string_view commandText);

}  // namespace tavrin
