#pragma once
// Text into the fixed-length integer inputs of a BERT-family encoder.
//
// Two stages. The basic tokenisation cleans the text scalar by scalar
// (control and format characters dropped, white space made a plain space,
// each CJK ideograph set apart by spaces), lower-cases it (zh_Hans_CN),
// decomposes it (NFD) and drops nonspacing marks, so "É" is looked up as
// "e"; it then splits at white space and around punctuation characters
// (categories Pc, Pd, Ps, Pe, Pi, Pf, Po; symbols such as "+" stay inside
// their word). WordPiece then takes each word whole when the vocabulary has
// it, and otherwise greedily the longest prefix, continuing with "##"
// pieces; a word with a gap becomes one "[UNK]", as does a word of more than
// 100 characters. `encode` frames the pieces as [CLS] … [SEP], cut to
// `maximumLength` (a word may be cut in the middle) and padded with [PAD].
//
// "Character" means an extended grapheme cluster throughout. The vocabulary
// file is UTF-8, one token per line, the line number is the id; a carriage
// return and line feed pair does not end a line, empty lines count, and a
// repeated token keeps its last id.
//
// An immutable value: any thread once built; `encode` allocates its three
// vectors and cannot fail. Cost is linear in the text, plus at most
// (characters per word)² vocabulary look-ups for a word not found whole.

#include "ai/ondevice/TokenizerError.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrin {

struct WordPieceEncoding {
    std::vector<std::int32_t> inputIDs;
    std::vector<std::int32_t> attentionMask;
    std::vector<std::int32_t> tokenTypeIDs;

    bool operator==(const WordPieceEncoding&) const = default;
};

class WordPieceTokenizer {
public:
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using Vocabulary = std::unordered_map<std::string, std::int32_t, StringHash, std::equal_to<>>;

    static constexpr std::int32_t smallestMaximumLength = 4;
    static constexpr std::size_t longestWordCharacters = 100;

    // Reads the vocabulary file; `maximumLength` below 4 counts as 4.
    static std::expected<WordPieceTokenizer, TokenizerError> fromFile(const std::filesystem::path& vocabularyURL,
                                                                      std::int32_t maximumLength);
    // The same from the file's bytes.
    static std::expected<WordPieceTokenizer, TokenizerError> fromText(std::string_view vocabularyText,
                                                                      std::int32_t maximumLength);

    WordPieceEncoding encode(std::string_view text) const;

    // The words of the basic tokenisation, in order (exposed for tests).
    static std::vector<std::string> basicTokens(std::string_view text);
    // The ids of one word's pieces.
    std::vector<std::int32_t> wordPieces(std::string_view word) const;

    std::int32_t unknownID() const { return unknownID_; }
    std::int32_t classificationID() const { return classificationID_; }
    std::int32_t separatorID() const { return separatorID_; }
    std::int32_t paddingID() const { return paddingID_; }
    std::int32_t maximumLength() const { return maximumLength_; }
    std::size_t vocabularySize() const { return vocabulary_->size(); }
    // The largest id any line got (the vocabulary's line count less one).
    std::int32_t largestID() const { return largestID_; }

private:
    WordPieceTokenizer() = default;
    std::optional<std::int32_t> lookUp(std::string_view token) const;

    std::shared_ptr<const Vocabulary> vocabulary_;
    std::int32_t unknownID_ = 0;
    std::int32_t classificationID_ = 0;
    std::int32_t separatorID_ = 0;
    std::int32_t paddingID_ = 0;
    std::int32_t maximumLength_ = smallestMaximumLength;
    std::int32_t largestID_ = 0;
};

}  // namespace tavrin
