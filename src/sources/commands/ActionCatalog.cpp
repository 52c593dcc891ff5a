/*
 * Turns the text after ">" into ranked rows. actionCatalogResults first collects candidates as
 * ActionDescriptor values: links need an argument from keywordArgument and an address from
 * quickLinkURL, and are skipped when either fails, while built-in actions, snippets and menu
 * commands are added unconditionally. Then actionScore rates the candidates through
 * candidateScore, comparing folded text on both sides, and the sorted remainder is converted to
 * rows. The one lasting object is the constant list in builtInActions, which is copied before
 * anything is appended.
 */
#include "sources/commands/ActionCatalog.h"

#include "core/results/ResultIdPrefix.h"
#include "core/text/Graphemes.h"
#include "core/text/NaturalOrder.h"
#include "core/text/SearchFolding.h"
#include "core/url/PercentEncoding.h"
#include "core/url/Url.h"
#include "core/text/WhitespaceTrimming.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <set>

namespace tavrin {

namespace {

constexpr std::string_view placeholder = "{query}";
constexpr std::string_view quickLinkSubtitleSuffix = " · 将用默认浏览器打开";
constexpr std::string_view snippetSubtitle = "文本片段 · 选择后可复制或插入";
constexpr std::string_view menuPathSeparator = " › ";
constexpr std::string_view disabledMenuCommand = "当前菜单命令不可用。";
// Added to a match score of 1 to 100, so rows land between 901 and 1000; a prefix match of 85
// becomes 985.
constexpr std::int64_t rowScoreBase = 900;

std::string_view trimmed(std::string_view text) { return trimmingWhitespaceAndNewlines(text); }

bool startsWithWhitespace(std::string_view text) {
    if (text.empty()) return false;
    std::int32_t offset = 0;
    UChar32 codePoint = 0;
    // Decodes a whole code point, since a white-space character may take several bytes. Ill-formed
    // input gives a negative value, which the return line rejects before the cast to an unsigned
    // type.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, static_cast<std::int32_t>(text.size()),
            codePoint);
    return codePoint >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(codePoint));
}

// The search address of `urlTemplate` for `argument`: exactly one
// placeholder, the argument encoded as one query value, and a URL the strict
// parser accepts.
std::optional<Url> quickLinkURL(std::string_view urlTemplate, std::string_view argument) {
    const auto at = urlTemplate.find(placeholder);
    if (at == std::string_view::npos) return std::nullopt;
    if (urlTemplate.find(placeholder, at + placeholder.size()) != std::string_view::npos) return std::nullopt;
    const auto encoded = percentEncoded(argument, UrlCharacterSet::queryValue);
    if (!encoded) return std::nullopt;
    // The text around the placeholder is kept as it is: for "s?q={query}&n=1" the placeholder
    // starts at byte 4 and is 7 bytes long, so the tail is taken from byte 11, "&n=1".
    std::string text(urlTemplate.substr(0, at));
    text += *encoded;
    text += urlTemplate.substr(at + placeholder.size());
    return Url::parse(text);
}

std::string searchTitle(std::string_view siteTitle, std::string_view argument) {
    return "用" + std::string(siteTitle) + "搜索“" + std::string(argument) + "”";
}

// Storing the whole command as a keyword makes actionScore find an equal candidate and return 100.
// Without it "google 天气" would be lost: neither the title 用Google搜索“天气” nor the alias "google"
// contains the command, and both lack its space, so the score would be 0.
ActionDescriptor quickLink(std::string id, std::string_view siteTitle, std::string_view argument, const Url& url,
                           std::string_view command, std::vector<std::string> aliases, std::string symbol) {
    return ActionDescriptor{.id = std::move(id),
                            .title = searchTitle(siteTitle, argument),
                            .subtitle = url.text() + std::string(quickLinkSubtitleSuffix),
                            .keywords = {std::string(command)},
                            .aliases = std::move(aliases),
                            .systemImage = std::move(symbol),
                            .kind = ActionKind::quickLink,
                            .requiresNetwork = true,
                            .requiresAccessibility = false,
                            .isExecutable = true,
                            .failureReason = std::nullopt,
                            .action = OpenURLAction{url}};
}

ActionDescriptor snippetAction(const LocalSnippet& snippet) {
    return ActionDescriptor{.id = std::string(ActionDescriptorId::snippetPrefix) + snippet.id.toString(),
                            .title = snippet.title,
                            .subtitle = std::string(snippetSubtitle),
                            .keywords = {},
                            .aliases = {snippet.aliases.begin(), snippet.aliases.end()},
                            .systemImage = "doc.on.clipboard",
                            .kind = ActionKind::snippet,
                            .requiresNetwork = false,
                            .requiresAccessibility = false,
                            .isExecutable = true,
                            .failureReason = std::nullopt,
                            .action = SnippetAction{snippet.id}};
}

// A disabled command is still offered, marked not executable with a reason. The full path serves
// as keywords, so typing the name of a parent menu also finds the command.
ActionDescriptor menuCommandAction(const MenuCommand& command) {
    std::string subtitle;
    // Stops before the last title, which names the command itself: "File", "Export", "PDF" gives
    // "File › Export". Writing i + 1 on the left avoids the unsigned wrap that size() - 1 would
    // have on an empty path.
    for (std::size_t i = 0; i + 1 < command.path.size(); ++i) {
        if (i > 0) subtitle += menuPathSeparator;
        subtitle += command.path[i];
    }
    return ActionDescriptor{
        .id = command.id,
        .title = command.title,
        .subtitle = std::move(subtitle),
        .keywords = command.path,
        .aliases = {},
        .systemImage = "menubar.rectangle",
        .kind = ActionKind::menuCommand,
        .requiresNetwork = false,
        .requiresAccessibility = true,
        .isExecutable = command.isEnabled,
        .failureReason = command.isEnabled ? std::nullopt : std::optional<std::string>(disabledMenuCommand),
        .action = MenuCommandAction{command.reference}};
}

// Tests run from strongest to weakest, because an equal text is also a prefix and a prefix is also
// contained. The last tier ignores order and repetition: "stg" is not contained in "settings", but
// s, t and g all occur in it, giving 35. The character list must be cut from foldedCommand, not
// from the raw command.
std::int64_t candidateScore(const std::string& foldedCommand, std::size_t commandCharacters,
                            const std::vector<std::string_view>& commandCharacterList, std::string_view candidate) {
    const std::string folded = searchFold(candidate);
    if (folded == foldedCommand) return 100;
    if (folded.starts_with(foldedCommand)) return 85;
    if (folded.find(foldedCommand) != std::string::npos) return 65;
    if (commandCharacters < 2) return 0;
    const bool everyCharacter = std::all_of(commandCharacterList.begin(), commandCharacterList.end(),
                                            [&](std::string_view c) { return folded.find(c) != std::string::npos; });
    return everyCharacter ? 35 : 0;
}

}  // namespace

std::optional<std::string> commandText(std::string_view query) {
    const std::string_view text = trimmed(query);
    if (!text.starts_with('>')) return std::nullopt;
    return std::string(trimmed(text.substr(1)));
}

const std::vector<ActionDescriptor>& builtInActions() {
    // Built on the first call; the language makes the initialisation of a local static
    // thread-safe, so callers on several threads can share it.
    static const std::vector<ActionDescriptor> actions = {
        ActionDescriptor{.id = std::string(ActionDescriptorId::systemSettings),
                         .title = "打开岚衡设置",
                         .subtitle = "打开本机设置窗口",
                         .keywords = {"设置", "偏好", "preferences"},
                         .aliases = {},
                         .systemImage = "gearshape",
                         .kind = ActionKind::system,
                         .requiresNetwork = false,
                         .requiresAccessibility = false,
                         .isExecutable = true,
                         .failureReason = std::nullopt,
                         .action = OpenSettingsAction{}},
        ActionDescriptor{.id = std::string(ActionDescriptorId::calculationHistory),
                         .title = "查看计算历史",
                         .subtitle = "打开本机加密计算历史",
                         .keywords = {"计算历史", "历史", "calculation history"},
                         .aliases = {},
                         .systemImage = "clock.arrow.circlepath",
                         .kind = ActionKind::calculationHistory,
                         .requiresNetwork = false,
                         .requiresAccessibility = false,
                         .isExecutable = true,
                         .failureReason = std::nullopt,
                         .action = ShowCalculationHistoryAction{}},
    };
    return actions;
}

// Folding can change the length of text, so the end of the keyword cannot be computed from its
// size; ever longer prefixes of the command are folded and compared instead. For "google 天气" and
// the keyword "Google" the match comes at 6 characters, the rest starts with a space and the
// argument is "天气".
std::optional<std::string> keywordArgument(std::string_view command, std::span<const std::string> keywords) {
    struct Keyword {
        std::string folded;
        std::size_t length;
    };
    std::vector<Keyword> ordered;
    for (const auto& keyword : keywords) {
        std::string folded = searchFold(keyword);
        const std::size_t length = graphemeCount(folded);
        ordered.push_back({std::move(folded), length});
    }
    // Longest first, so with "google" and "google maps" the command "google maps paris" yields
    // "paris" and not "maps paris". Equal lengths keep the caller's order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Keyword& a, const Keyword& b) { return a.length > b.length; });
    const auto characters = graphemeClusters(command);
    for (const auto& keyword : ordered) {
        std::size_t prefixBytes = 0;
        for (std::size_t count = 0; count <= characters.size(); ++count) {
            if (count > 0) prefixBytes += characters[count - 1].size();
            // Every character folds to at least one byte, so a prefix with
            // more characters than the folded keyword has bytes can no
            // longer equal it.
            if (count > keyword.folded.size()) break;
            if (searchFold(command.substr(0, prefixBytes)) != keyword.folded) continue;
            if (count == characters.size()) break;
            const std::string_view rest = command.substr(prefixBytes);
            // The keyword must end at white space: "googled cats" matches "google" after 6
            // characters, but "d" follows, and a 7th character exceeds the 6 folded bytes and ends
            // the search.
            if (!startsWithWhitespace(rest)) continue;
            const std::string_view argument = trimmed(rest);
            if (!argument.empty()) return std::string(argument);
            break;
        }
    }
    return std::nullopt;
}

std::int64_t actionScore(const ActionDescriptor& descriptor, std::string_view command) {
    // A bare ">" gives every entry the same positive score, so nothing is dropped as a non-match
    // and titles decide the order.
    if (command.empty()) return 1;
    const std::string foldedCommand = searchFold(command);
    // These are views into foldedCommand, which must therefore stay alive and unchanged while they
    // are used.
    const auto characters = graphemeClusters(foldedCommand);
    std::int64_t best = candidateScore(foldedCommand, characters.size(), characters, descriptor.title);
    for (const auto* list : {&descriptor.aliases, &descriptor.keywords}) {
        for (const auto& candidate : *list) {
            best = std::max(best, candidateScore(foldedCommand, characters.size(), characters, candidate));
        }
    }
    return best;
}

std::vector<SearchResultItem> actionCatalogResults(std::string_view query, std::span<const WebsiteShortcut> shortcuts,
                                                   std::span<const LocalSnippet> snippets,
                                                   std::span<const MenuCommand> menuCommands,
                                                   std::span<const WebSearchEngine> engines) {
    const auto command = commandText(query);
    if (!command) return {};
    std::vector<ActionDescriptor> candidates = builtInActions();

    for (const auto& shortcut : shortcuts) {
        if (!shortcut.urlTemplate) continue;
        const std::vector<std::string> aliases(shortcut.aliases.begin(), shortcut.aliases.end());
        const auto argument = keywordArgument(*command, aliases);
        if (!argument || argument->empty()) continue;
        const auto url = quickLinkURL(*shortcut.urlTemplate, *argument);
        if (!url) continue;
        candidates.push_back(quickLink(std::string(ActionDescriptorId::quickLinkPrefix) + shortcut.id, shortcut.title,
                                       *argument, *url, *command, aliases, "safari"));
    }
    for (const auto& engine : engines) {
        const std::vector<std::string> keywords = {engine.title};
        const auto argument = keywordArgument(*command, keywords);
        if (!argument) continue;
        const auto url = quickLinkURL(engine.urlTemplate, *argument);
        if (!url) continue;
        candidates.push_back(quickLink(std::string(ActionDescriptorId::queryLinkPrefix) + engine.id + ":" + *argument,
                                       engine.title, *argument, *url, *command, keywords, "magnifyingglass"));
    }
    for (const auto& snippet : snippets) candidates.push_back(snippetAction(snippet));
    for (const auto& menuCommand : menuCommands) candidates.push_back(menuCommandAction(menuCommand));

    std::set<std::string> seen;
    // Holds pointers into candidates, so nothing may be added to that vector from here on: growth
    // would move its elements.
    std::vector<std::pair<std::int64_t, const ActionDescriptor*>> scored;
    for (const auto& candidate : candidates) {
        // Runs before scoring, so the first entry claims its id even if it then scores 0; the
        // order of appending above decides which duplicate survives.
        if (!seen.insert(candidate.id).second) continue;
        const std::int64_t score = actionScore(candidate, *command);
        if (score > 0) scored.emplace_back(score, &candidate);
    }
    // Higher scores come first; a negative comparison result puts a before b. Sorting before the
    // cut below is what makes the limit keep the best entries.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        if (auto order = localizedStandardCompare(a.second->title, b.second->title); order != 0) return order < 0;
        return localizedStandardCompare(a.second->id, b.second->id) < 0;
    });
    if (scored.size() > actionCatalogLimit) scored.resize(actionCatalogLimit);
    std::vector<SearchResultItem> rows;
    rows.reserve(scored.size());
    for (const auto& [score, descriptor] : scored) rows.push_back(descriptor->makeSearchResultItem(rowScoreBase + score));
    return rows;
}

}  // namespace tavrin
