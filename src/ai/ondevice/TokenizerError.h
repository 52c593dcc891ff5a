#pragma once
// Why a WordPiece vocabulary could not be used. `describe` gives the
// user-facing simplified-Chinese text. Pure; any thread.

#include <string>

namespace tavrin {

struct TokenizerError {
    enum class Kind { missingSpecialToken, unreadableVocabulary };

    Kind kind = Kind::unreadableVocabulary;
    std::string token;  // `missingSpecialToken` only: e.g. "[SEP]"

    static TokenizerError missingSpecialToken(std::string token) {
        return {Kind::missingSpecialToken, std::move(token)};
    }
    static TokenizerError unreadableVocabulary() { return {Kind::unreadableVocabulary, {}}; }

    bool operator==(const TokenizerError&) const = default;
};

std::string describe(const TokenizerError& error);

}  // namespace tavrin
