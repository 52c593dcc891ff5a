#include "core/query/NormalizedUtterance.h"

#include "core/query/UnicodeScan_p.h"
#include "core/query/UtteranceWords_p.h"
#include "core/text/Graphemes.h"

#include <algorithm>

namespace tavrin {
namespace {

using namespace query_detail;

bool isSeparator(int codePoint) {
    return codePoint >= 0 &&
           std::ranges::find(utteranceSeparatorCharacters, static_cast<char32_t>(codePoint)) !=
               utteranceSeparatorCharacters.end();
}

std::string_view droppingLeadingSeparators(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const Scalar s = scalarAt(text, i);
        if (!isSeparator(s.codePoint)) break;
        i = s.end;
    }
    return text.substr(i);
}

NormalizedUtterance unchanged(std::string_view input) {
    return NormalizedUtterance{std::string(input), std::string(input), std::nullopt, {}};
}

// Leading fillers, repeatedly, with the separators around them. Works on a
// view so that a long run of fillers costs linear time. Nothing when a
// filler turns out to open a file name ("那.pdf").
std::optional<std::string_view> strippingLeadingFillers(std::string_view text,
                                                        std::vector<std::string>& spans) {
    const auto& fillers = leadingFillerWords();
    for (;;) {
        text = droppingLeadingSeparators(text);
        const auto found = std::ranges::find_if(fillers, [text](std::string_view w) {
            return startsWithWord(text, w) && containsLetterOrNumber(text.substr(w.size()));
        });
        if (found == fillers.end()) return text;
        const std::string_view after = text.substr(found->size());
        if (after.starts_with('.')) return std::nullopt;
        spans.emplace_back(*found);
        text = after;
    }
}

void stripSequenceWords(std::string& text, std::vector<std::string>& spans) {
    for (std::string_view word : sequenceWords()) {
        const std::size_t at = findWord(text, word);
        if (at == std::string_view::npos) continue;
        const std::string_view whole(text);
        const std::string_view before = trimmingWhitespace(whole.substr(0, at));
        const std::string_view after = trimmingWhitespace(whole.substr(at + word.size()));
        if (!containsLetterOrNumber(before) || !containsLetterOrNumber(after)) continue;
        if (NormalizedUtterance::startsWithActionWord(after)) continue;
        spans.emplace_back(word);
        text = std::string(before) + std::string(after);
    }
}

// Where the first letter or number of `text` ends, or npos. A prefix of
// `text` holds a letter or number exactly when it is at least this long.
std::size_t firstLetterOrNumberEnd(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Scalar s = scalarAt(text, i);
        if (containsLetterOrNumber(text.substr(s.begin, s.end - s.begin))) return s.end;
        i = s.end;
    }
    return std::string_view::npos;
}

// The first hedge of the table that ends the text with a letter or number
// before it, and the text in front of it, trimmed. `letterEnd` is
// firstLetterOrNumberEnd of the text (or of any text it is a prefix of).
std::optional<std::pair<std::string_view, std::string_view>> endingHedge(std::string_view text,
                                                                         std::size_t letterEnd) {
    for (std::string_view hedge : trailingHedgeWords()) {
        if (!endsWithWord(text, hedge)) continue;
        const std::string_view before = text.substr(0, text.size() - hedge.size());
        if (letterEnd <= before.size()) return std::pair{hedge, trimmingWhitespace(before)};
    }
    return std::nullopt;
}

std::optional<std::pair<std::string_view, std::string_view>> endingParticle(std::string_view text) {
    constexpr std::size_t kMinimumCharactersBefore = 3;
    for (std::string_view particle : sentenceFinalParticles) {
        if (!endsWithWord(text, particle)) continue;
        const std::string_view before = trimmingWhitespace(text.substr(0, text.size() - particle.size()));
        if (graphemeCount(before) >= kMinimumCharactersBefore && containsLetterOrNumber(before)) {
            return std::pair{particle, before};
        }
    }
    return std::nullopt;
}

}  // namespace

NormalizedUtterance NormalizedUtterance::make(std::string_view input) {
    const std::string_view trimmed = trimmingWhitespace(input);
    if (trimmed.empty()) return unchanged(input);

    std::vector<std::string> spans;
    const auto afterFillers = strippingLeadingFillers(trimmed, spans);
    if (!afterFillers) return unchanged(input);
    std::string text(*afterFillers);
    stripSequenceWords(text, spans);

    std::optional<std::string> hedge;
    auto ending = endingHedge(text, firstLetterOrNumberEnd(text));
    if (!ending) ending = endingParticle(text);
    if (ending) {
        spans.emplace_back(ending->first);
        hedge = std::string(ending->first);
        text = std::string(ending->second);
    }

    std::string core(trimmingWhitespace(text));
    if (!containsLetterOrNumber(core)) core = std::string(input);
    return NormalizedUtterance{std::string(input), std::move(core), std::move(hedge), std::move(spans)};
}

std::vector<std::string> NormalizedUtterance::searchVariants() const {
    if (core == original) return {core};
    return {core, original};
}

std::string NormalizedUtterance::removingTrailingHedges(std::string_view text) {
    std::string_view rest = trimmingWhitespace(text);
    // Every text looked at below is a prefix of the first one.
    const std::size_t letterEnd = firstLetterOrNumberEnd(rest);
    while (!rest.empty()) {
        const auto ending = endingHedge(rest, letterEnd);
        if (!ending) break;
        rest = ending->second;
    }
    return std::string(rest);
}

bool NormalizedUtterance::startsWithActionWord(std::string_view text) {
    const std::string_view trimmed = trimmingWhitespace(text);
    return std::ranges::any_of(actionWords(), [&](std::string_view w) { return startsWithWord(trimmed, w); });
}

}  // namespace tavrin
