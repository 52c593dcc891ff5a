#include "sources/files/LocalNameSearchIntent.h"

#include "core/text/Matcher.h"
#include "core/text/PreparedSearchQuery.h"
#include "core/text/SearchFolding.h"

#include <algorithm>
#include <array>

namespace tavrin {

namespace {

constexpr std::array<std::string_view, 8> videoExtensions = {"mp4", "mov", "m4v", "avi", "mkv", "webm", "mpg", "mpeg"};
constexpr std::array<std::string_view, 10> fileWords = {"文件", "视频", "影片", "找", "搜", "file", "video", "movie",
                                                        "search", "find"};
// Longest first, so "打开一下" wins over "打开".
constexpr std::array<std::string_view, 9> openPhrases = {"帮我打开", "打开一下", "open ", "launch ", "start ",
                                                         "打开",     "启动",     "运行",  "开启"};

bool isASCIIAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `word` stands in `text` with no ASCII letter or digit on either side.
bool containsWord(std::string_view text, std::string_view word) {
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool before = at > 0 && isASCIIAlnum(text[at - 1]);
        const std::size_t end = at + word.size();
        const bool after = end < text.size() && isASCIIAlnum(text[end]);
        if (!before && !after) return true;
    }
    return false;
}

bool isLeadingFiller(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':' || c == ',' || c == '.' || c == '"' || c == '\'';
}

std::string_view stripLeadingFiller(std::string_view text) {
    for (;;) {
        while (!text.empty() && isLeadingFiller(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
        bool stripped = false;
        for (std::string_view mark : {"：", "，", "。", "“", "「"}) {
            if (text.starts_with(mark)) {
                text.remove_prefix(mark.size());
                stripped = true;
            }
        }
        if (!stripped) return text;
    }
}

}  // namespace

LocalNameSearchIntent LocalNameSearchIntent::plain(std::string text) {
    LocalNameSearchIntent intent;
    intent.searchText = std::move(text);
    return intent;
}

LocalNameSearchIntent LocalNameSearchIntent::parse(std::string_view query, const LocalSearchIntentContext&) {
    return plain(std::string(query));
}

LocalResultSort LocalNameSearchIntent::preferredResultSort() const {
    if (!searchText.empty() || !itemFilter) return LocalResultSort::relevance;
    if (itemFilter->requiresLastUsedDate) return LocalResultSort::lastUsedDate;
    if (itemFilter->modifiedDateRange) return LocalResultSort::modificationDate;
    return LocalResultSort::relevance;
}

std::optional<MatchScore> LocalNameSearchIntent::matchScore(const IndexedItem& item) const {
    if (!itemFilter) {
        if (searchText.empty()) return std::nullopt;
        return tavrin::matchScore(PreparedSearchQuery::make(searchText), item.searchProfile);
    }
    if (!itemFilter->admits(item)) return std::nullopt;
    auto score = itemFilter->matchNameTerms(item.searchProfile,
                                            searchText.empty() ? std::nullopt : std::optional<std::string_view>(searchText));
    if (score) return score;
    // A filter without any name condition admits every item it allows.
    if (itemFilter->distinctNameTerms().empty() && searchText.empty()) {
        return MatchScore{.value = 600, .reason = itemFilter->typeDescription, .confidence = SearchMatchConfidence::direct};
    }
    return std::nullopt;
}

std::optional<std::string> LocalNameSearchIntent::mentionedVideoExtension(std::string_view query) {
    const std::string folded = searchFold(query);
    std::optional<std::string> found;
    for (std::string_view extension : videoExtensions) {
        if (!containsWord(folded, extension)) continue;
        // "mpeg" also holds no shorter name, but "mpg" and "mpeg" are two names.
        if (found) return std::nullopt;
        found = std::string(extension);
    }
    if (!found) return std::nullopt;
    const bool mentionsFile = std::any_of(fileWords.begin(), fileWords.end(),
                                          [&](std::string_view word) { return folded.find(word) != std::string::npos; });
    return mentionsFile ? found : std::nullopt;
}

std::optional<std::string> LocalNameSearchIntent::openRequestTarget(std::string_view query) {
    const std::string folded = searchFold(query);
    for (std::string_view phrase : openPhrases) {
        if (!folded.starts_with(phrase)) continue;
        // Folding keeps ASCII lengths and the CJK phrases unchanged, so the
        // phrase's length in the folded text is its length in the query.
        std::string_view rest = stripLeadingFiller(query.substr(std::min(phrase.size(), query.size())));
        if (rest.empty()) return std::nullopt;
        return std::string(rest);
    }
    return std::nullopt;
}

}  // namespace tavrin
