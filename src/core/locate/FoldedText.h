#pragma once
// Folded-text search that answers in the original text.
//
// A FoldedText splits its text into characters (extended grapheme clusters),
// folds each one with `searchFold` (case-, diacritic- and width-insensitive)
// and keeps, for every character, where it starts in the original text and
// where its folded form starts in the folded text. A needle is folded the
// same way and looked for in the folded text; a hit counts only when it
// begins and ends on character boundaries of the folded text, and is then
// reported as the original characters it covers. So "Google" is found in
// "用ＧＯＯＧＬＥ搜索" as the six full-width characters and "cafe" in "CAFÉ",
// while "s" is not found in "ß" (which folds to "ss": the hit would end
// inside the character).
//
// Cost: construction segments and folds the text once (ASCII characters on
// a fast path), O(n); each search is a byte search in the folded text plus a
// binary search per hit. Text that is not valid UTF-8 is accepted: each bad
// byte is one character that folds to U+FFFD and matches only itself.
// Immutable after construction; a const instance may be shared between
// threads.

#include "core/locate/TextMatch.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

class FoldedText {
public:
    explicit FoldedText(std::string_view original);

    const std::string& original() const { return original_; }
    const std::string& folded() const { return folded_; }
    std::size_t characterCount() const { return originalStarts_.size() - 1; }

    // The byte offset in the original text where character `index` starts;
    // `characterCount()` gives the text's size.
    std::size_t originalOffset(std::size_t index) const { return originalStarts_.at(index); }
    // The original bytes of characters [first, first + count).
    std::string_view characters(std::size_t first, std::size_t count) const;

    // The first match of the folded needle that starts at character
    // `fromCharacter` or later; nothing when the folded needle is empty.
    std::optional<TextMatch> findFirst(std::string_view needle, std::size_t fromCharacter = 0) const;
    // The match that starts last.
    std::optional<TextMatch> findLast(std::string_view needle) const;
    // The match that ends the text, if there is one: findLast's answer when
    // that ends the text (no later match can start), found with one
    // comparison at the end instead of a search through the whole text.
    std::optional<TextMatch> findAtEnd(std::string_view needle) const;

private:
    std::optional<TextMatch> matchAt(std::size_t foldedBegin, std::size_t foldedLength) const;

    std::string original_;
    std::string folded_;
    std::vector<std::size_t> originalStarts_;  // one per character, then the size
    std::vector<std::size_t> foldedStarts_;    // one per character, then the size
};

}  // namespace tavrin
