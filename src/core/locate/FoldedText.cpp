/*
 * Builds two parallel offset tables, one into the original bytes and one into the folded bytes,
 * where the same index means the same character. The searches run on the folded bytes and pass
 * each hit to matchAt, which looks up both ends in the folded table and reads the original offsets
 * at the same indexes.
 */
#include "core/locate/FoldedText.h"

#include "core/text/Graphemes.h"
#include "core/text/SearchFolding.h"

#include <algorithm>
#include <stdexcept>

namespace tavrin {
namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The ASCII branch must give what searchFold gives for the same bytes, because needles are folded
// by searchFold alone; a difference would keep matching text from being found.
void appendFolded(std::string& out, std::string_view character) {
    if (isASCII(character)) {
        for (const char c : character) out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    } else {
        out += searchFold(character);
    }
}

// Byte offsets of the character boundaries, 0 and the size included.
std::vector<std::size_t> characterBoundaries(std::string_view text) {
    std::vector<std::size_t> boundaries{0};
    for (const std::string_view character : graphemeClusters(text)) {
        boundaries.push_back(static_cast<std::size_t>(character.data() - text.data()) + character.size());
    }
    return boundaries;
}

}  // namespace

FoldedText::FoldedText(std::string_view original) : original_(original) {
    originalStarts_ = characterBoundaries(original_);
    foldedStarts_.reserve(originalStarts_.size());
    folded_.reserve(original_.size());
    for (std::size_t i = 0; i + 1 < originalStarts_.size(); ++i) {
        foldedStarts_.push_back(folded_.size());
        appendFolded(folded_, std::string_view(original_).substr(originalStarts_[i], originalStarts_[i + 1] - originalStarts_[i]));
    }
    // The closing entry gives a match that runs to the end of the text its end boundary, and keeps
    // both tables the same length.
    foldedStarts_.push_back(folded_.size());
}

std::string_view FoldedText::characters(std::size_t first, std::size_t count) const {
    if (first + count > characterCount()) throw std::out_of_range("FoldedText::characters");
    return std::string_view(original_).substr(originalStarts_[first], originalStarts_[first + count] - originalStarts_[first]);
}

std::optional<TextMatch> FoldedText::matchAt(std::size_t foldedBegin, std::size_t foldedLength) const {
    // If a character folded to nothing, it would share its start with the next one; lower_bound
    // then takes the first of them, at both ends of the match.
    const auto first = std::lower_bound(foldedStarts_.begin(), foldedStarts_.end(), foldedBegin);
    if (first == foldedStarts_.end() || *first != foldedBegin) return std::nullopt;
    const auto last = std::lower_bound(first, foldedStarts_.end(), foldedBegin + foldedLength);
    if (last == foldedStarts_.end() || *last != foldedBegin + foldedLength) return std::nullopt;
    TextMatch match;
    match.firstCharacter = static_cast<std::size_t>(first - foldedStarts_.begin());
    match.characterCount = static_cast<std::size_t>(last - first);
    match.begin = originalStarts_[match.firstCharacter];
    match.end = originalStarts_[match.endCharacter()];
    return match;
}

std::optional<TextMatch> FoldedText::findFirst(std::string_view needle, std::size_t fromCharacter) const {
    if (fromCharacter > characterCount()) return std::nullopt;
    const std::string foldedNeedle = searchFold(needle);
    if (foldedNeedle.empty()) return std::nullopt;
    // Moves on by one byte after a rejected hit, since a good one may overlap it: "ßs" folds to
    // "sss" with starts {0, 2, 3}, so "s" is rejected at 0 and 1 and matches at 2, which is
    // character 1.
    for (std::size_t at = folded_.find(foldedNeedle, foldedStarts_[fromCharacter]); at != std::string::npos;
         at = folded_.find(foldedNeedle, at + 1)) {
        if (auto match = matchAt(at, foldedNeedle.size())) return match;
    }
    return std::nullopt;
}

std::optional<TextMatch> FoldedText::findLast(std::string_view needle) const {
    const std::string foldedNeedle = searchFold(needle);
    if (foldedNeedle.empty() || foldedNeedle.size() > folded_.size()) return std::nullopt;
    // The search must stop after a hit at 0: at - 1 would wrap to npos, and rfind would start
    // again from the end without finishing.
    for (std::size_t at = folded_.rfind(foldedNeedle); at != std::string::npos; at = at == 0 ? std::string::npos : folded_.rfind(foldedNeedle, at - 1)) {
        if (auto match = matchAt(at, foldedNeedle.size())) return match;
    }
    return std::nullopt;
}

std::optional<TextMatch> FoldedText::findAtEnd(std::string_view needle) const {
    const std::string foldedNeedle = searchFold(needle);
    if (foldedNeedle.empty() || !folded_.ends_with(foldedNeedle)) return std::nullopt;
    // A match that ends the text can start at one offset only, so a rejection by matchAt is final.
    return matchAt(folded_.size() - foldedNeedle.size(), foldedNeedle.size());
}

}  // namespace tavrin
