/*
 * Cuts a window out of a file's text around the first place where the query occurs. White space is
 * collapsed first, then the text is split into grapheme clusters, and offsets and limits count
 * those clusters, so no cut falls inside a character.
 */
#include "sources/files/ContentHitSnippet.h"

#include "core/text/Graphemes.h"
#include "core/text/SearchFolding.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

namespace tavrin {

namespace {

// Every run of white space made one " ", then trimmed at both ends.
std::string collapsedWhiteSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    int32_t i = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (i < length) {
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(text.data(), i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            pendingSpace = true;
            continue;
        }
        // The space is written only once another character follows and something precedes it,
        // which trims both ends.
        if (pendingSpace && !out.empty()) out.push_back(' ');
        pendingSpace = false;
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

// The index of the character where `query` first occurs, compared folded;
// 0 when it does not occur.
std::size_t hitOffset(const std::vector<std::string_view>& characters, std::string_view query) {
    const std::string folded = searchFold(query);
    // An empty needle would be found at position 0 even if `owner` had no entries.
    if (folded.empty()) return 0;
    std::string text;
    std::vector<std::size_t> owner;  // the character each folded byte comes from
    for (std::size_t index = 0; index < characters.size(); ++index) {
        const std::string_view character = characters[index];
        const std::string piece = searchFold(character);
        text += piece;
        // Folding can change the byte length, so each folded byte records its source. "Éa" folds
        // to "ea" with owners 0 and 1, and a hit on "a" gives character 1.
        owner.insert(owner.end(), piece.size(), index);
    }
    const auto at = text.find(folded);
    return at == std::string::npos ? 0 : owner[at];
}

}  // namespace

std::string contentHitSnippet(const std::optional<std::string>& content, std::string_view query, std::size_t limit) {
    const std::string fallback = "系统索引显示正文命中“" + std::string(query) + "”";
    if (!content || content->empty()) return fallback;
    const std::string text = collapsedWhiteSpace(*content);
    if (text.empty()) return fallback;
    const std::vector<std::string_view> characters = graphemeClusters(text);
    const std::size_t offset = hitOffset(characters, query);
    const std::size_t before = limit / 3;
    // The comparison keeps the unsigned subtraction from wrapping: with limit 150 and a hit at 20,
    // start is 0.
    const std::size_t start = offset > before ? offset - before : 0;
    const std::size_t end = std::min(start + limit, characters.size());
    std::string snippet = start > 0 ? "…" : "";
    for (std::size_t i = start; i < end; ++i) snippet += characters[i];
    if (end < characters.size()) snippet += "…";
    return snippet;
}

}  // namespace tavrin
