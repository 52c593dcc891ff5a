#pragma once
// The per-application name score shared by the application search and the
// hint ranking of suggestions.
//
// nameMatchScore(query, title profile, aliases):
//   title score = matchScore, else typoMatchScore, of the title profile;
//   alias score = the best alias (earliest on ties) by matchScore, else
//                 typoMatchScore, minus 30, with the reason
//                 "别名匹配：<alias>" (direct) or "可能是别名输入错误：<alias>"
//                 (suggestion); an own name of the application keeps the
//                 name match's reason ("名称完全匹配");
//   result      = the higher of the two; the title wins ties.
//   "微信" as a title scores 1000; as an alias 970.
//
// Pure; any thread. The overload over texts builds each alias's profile on
// the spot; the catalog passes profiles it has cached.

#include "core/text/MatchScore.h"
#include "core/text/PreparedSearchQuery.h"
#include "core/text/SearchTextProfile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavrin {

// The user's aliases: application id or its persistence key -> alias texts.
using ApplicationAliasDictionary = std::unordered_map<std::string, std::vector<std::string>>;

// A name with its matcher profile, the character count of the profile's
// stem and sketches (typoSketchBit) of the stem's bytes and of the full
// pinyin key's, which let a search skip typo scoring that cannot succeed.
struct AliasProfile {
    std::string text;
    SearchTextProfile profile;
    std::size_t stemCharacters = 0;
    std::uint64_t stemSketch = 0;
    std::uint64_t pinyinSketch = 0;
    // One of the application's own names (its untranslated Name beside the
    // translated title): a match reads as a name match, not an alias match.
    bool isOwnName = false;

    static AliasProfile make(std::string text);
    static AliasProfile make(std::string text, SearchTextProfile profile);
};

// What the typo pre-check needs of a query, computed once per search: for
// each character of the folded query, the sketch bits of its bytes.
struct TypoQuery {
    std::vector<std::uint64_t> characterBits;

    static TypoQuery make(const PreparedSearchQuery& query);
};

// The sketch bit of one byte for the typo pre-check: letters and digits get a
// bit each, other ASCII bytes share 12 bits and other bytes 16, so the bytes
// of Chinese characters never stand in for Latin letters.
constexpr std::uint64_t typoSketchBit(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 'a' && b <= 'z') return 1ull << (b - 'a');
    if (b >= '0' && b <= '9') return 1ull << (26 + b - '0');
    if (b < 0x80) return 1ull << (36 + b % 12);
    return 1ull << (48 + (b & 15));
}

// The alias score: value - 30, confidence kept, reason by confidence; for
// one of the application's own names the name match's own reason.
MatchScore aliasMatchScore(std::string_view alias, const MatchScore& score, bool isOwnName = false);

std::optional<MatchScore> nameMatchScore(const PreparedSearchQuery& query, const TypoQuery& typoQuery,
                                         const AliasProfile& title, std::span<const AliasProfile* const> aliases);
std::optional<MatchScore> nameMatchScore(const PreparedSearchQuery& query, const SearchTextProfile& profile,
                                         const std::vector<std::string>& aliases);

// The aliases stored under `id`, else under `persistenceKey(id)`, else none.
std::vector<std::string> userAliases(const std::string& id, const ApplicationAliasDictionary& aliases,
                                     const std::function<std::string(std::string_view)>& persistenceKey);

}  // namespace tavrin
