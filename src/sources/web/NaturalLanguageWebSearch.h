#pragma once
// Recognises a request to search a term with a named engine or website,
// without the network: "用百度搜索 天气", "在知乎上搜一下 显卡",
// "搜一下 天气 用必应", "search weather on google".
//
// Two sentence forms are tried for every candidate name, longest name first:
//   name first: [leading words] name [separators] [site words] verb term
//   name last:  [leading words] verb term preposition name
// A name is found case-, diacritic- and width-insensitively and counts only
// when it holds a non-ASCII character or stands between word boundaries, so
// "bing" is not found in "bingo". The term is cleaned (quotes, "关键词"
// prefixes, polite endings and hedges go) and refused when empty, longer
// than 200 characters, or when it holds "，", "；" or a conjunction, since it
// then asks for more than one search.
//
// Every operation is a pure function of its arguments; the word tables are
// built once, thread-safely. Main thread in practice, any thread allowed.

#include "core/locate/FoldedText.h"
#include "core/results/SearchResultItem.h"
#include "core/url/Url.h"
#include "core/websearch/WebSearchEngine.h"
#include "sources/web/WebsiteShortcut.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct NaturalLanguageWebSearch {
    std::string title;    // the engine's or site's title
    std::string keyword;  // the cleaned term
    Url url;              // the search address for the term
    std::string resultID; // "web-search:engine:<id>" or "web-search:shortcut:<id>"
    bool isBuiltIn = false;  // a built-in engine or site: its title is the program's own name

    bool operator==(const NaturalLanguageWebSearch&) const = default;

    // One name under which an engine or shortcut may be named.
    struct Candidate {
        std::string displayTitle;
        std::string matchName;  // trimmed
        std::string resultID;
        bool isEngine = false;
        std::function<std::optional<Url>(std::string_view keyword)> urlForKeyword;
        bool isBuiltIn = false;
    };

    // `engines`: the built-in engines followed by the user's; `shortcuts`:
    // the built-in shortcuts followed by the user's.
    static std::optional<NaturalLanguageWebSearch> parse(std::string_view query, std::span<const WebSearchEngine> engines,
                                                         std::span<const WebsiteShortcut> shortcuts);

    // The one row shown for the search; activating it opens `url`. A
    // built-in engine or site is named in the interface language, a user's
    // own by the title the user gave it.
    SearchResultItem resultItem(const AppLocalization& localization) const;

    // --- The steps of `parse`, public for the cloud understanding and tests.

    // Every usable name once (reserved words and one-character names other
    // than an ASCII letter left out), longest first, engines before sites.
    static std::vector<Candidate> candidates(std::span<const WebSearchEngine> engines,
                                             std::span<const WebsiteShortcut> shortcuts);
    // Width-normalised, trimmed, final "。！？!?" removed, white space runs
    // collapsed to one space.
    static std::string preparedText(std::string_view text);
    // `folded` is `text` folded, once for every candidate: folding a long
    // query per candidate and per direction made a key of a 5,000-emoji
    // query cost a tenth of a second in this parse alone.
    static std::optional<NaturalLanguageWebSearch> parseNameFirst(std::string_view text, const FoldedText& folded,
                                                                  const Candidate& candidate);
    static std::optional<NaturalLanguageWebSearch> parseNameLast(std::string_view text, const FoldedText& folded,
                                                                 const Candidate& candidate);
    static std::optional<NaturalLanguageWebSearch> parseNameFirst(std::string_view text, const Candidate& candidate) {
        return parseNameFirst(text, FoldedText(text), candidate);
    }
    static std::optional<NaturalLanguageWebSearch> parseNameLast(std::string_view text, const Candidate& candidate) {
        return parseNameLast(text, FoldedText(text), candidate);
    }
    static std::optional<NaturalLanguageWebSearch> makeSearch(const Candidate& candidate, std::string_view keywordText);
    static std::optional<std::string> cleanKeyword(std::string_view raw);
    static std::string stripLeadingWords(std::string_view text, std::span<const std::string_view> words);
    static std::string trimLeadingSeparators(std::string_view text);
    static std::optional<std::string> stripTrailingPreposition(std::string_view text);
    static bool endsWithWord(std::string_view text, std::string_view word);
    static bool isStandaloneMatch(const FoldedText& text, const TextMatch& match);
    static std::optional<Url> engineSearchURL(const WebSearchEngine& engine, std::string_view keyword);

    // The word tables; the first four longest first.
    static std::span<const std::string_view> leadingWords();
    static std::span<const std::string_view> siteSuffixWords();
    static std::span<const std::string_view> searchVerbs();
    static std::span<const std::string_view> prepositions();
};

}  // namespace tavrin
