#include "sources/apps/ApplicationNameMatch.h"

#include "core/text/Matcher.h"

#include <algorithm>
#include <array>
#include <span>

namespace tavrin {
namespace {

// Typo scoring splits both texts into characters and runs an edit
// distance, which costs far more than the direct tests; most names cannot
// be within reach, and cheap lower bounds on the distance show it. With n
// query characters, m stem characters and k query characters that have a
// byte missing from the stem's own bytes (so equal no stem character):
//   - |n - m|;
//   - k: each such character is substituted or deleted;
//   - m - (n - k): at most n - k stem characters can be kept or swapped
//     against an equal query character, every other one is substituted or
//     inserted. ("edtior" against "微信studio": 8 - (6 - 2) = 4 > 2.)
// On pinyin the same three bounds hold over the bytes of the full keys. The limits mirror the typo matcher's: 1 edit for 2-4
// characters, 2 for 5-8, 3 for more; on pinyin 1 for up to 8 bytes, 2 up to
// 15, 3 beyond, from 4 bytes on. The check only ever skips calls that would
// return nothing (ApplicationNameMatchTest compares it with full scoring).
// Measured on bench/sources/apps (1,000 applications, 5 aliases each, one
// core of a machine at load ~35): the third bound and the stem-only sketches
// took "edtior" from 2.7-2.9 ms to 0.46-0.61 ms, "studio" from 2.1 to 0.52 ms
// and "jisuanqi" from 1.56 to 0.47 ms per query.
std::size_t nameTypoLimit(std::size_t characters) { return characters <= 4 ? 1 : characters <= 8 ? 2 : 3; }
std::size_t pinyinTypoLimit(std::size_t bytes) { return bytes <= 8 ? 1 : bytes <= 15 ? 2 : 3; }
std::size_t distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

bool nameTypoPossible(const PreparedSearchQuery& query, const TypoQuery& typoQuery, const AliasProfile& name) {
    const std::size_t limit = nameTypoLimit(query.characterCount);
    const std::size_t n = typoQuery.characterBits.size();
    const std::size_t m = name.stemCharacters;
    if (distance(n, m) > limit) return false;
    std::size_t missing = 0;
    for (const std::uint64_t bits : typoQuery.characterBits) {
        if ((bits & ~name.stemSketch) != 0 && ++missing > limit) return false;
    }
    return m + missing <= n + limit;
}

bool pinyinTypoPossible(const PreparedSearchQuery& query, const AliasProfile& name) {
    const std::string_view pinyin = query.pinyinFullUTF8;
    if (pinyin.size() <= 3) return false;
    const std::size_t limit = pinyinTypoLimit(pinyin.size());
    const std::size_t n = pinyin.size();
    // A name with several readings has a key for each: the one nearest in size.
    std::size_t m = 0;
    bool first = true;
    std::string_view keys = name.profile.pinyinFull();
    for (;;) {
        const std::size_t cut = keys.find(otherReadingSeparator);
        const std::size_t size = std::min(cut, keys.size());
        if (first || distance(n, size) < distance(n, m)) m = size;
        first = false;
        if (cut == std::string_view::npos) break;
        keys.remove_prefix(cut + 1);
    }
    if (distance(n, m) > limit) return false;
    std::size_t missing = 0;
    for (const char byte : pinyin) {
        if ((typoSketchBit(byte) & ~name.pinyinSketch) != 0 && ++missing > limit) return false;
    }
    return m + missing <= n + limit;
}

std::optional<MatchScore> typoScore(const PreparedSearchQuery& query, const TypoQuery& typoQuery, const AliasProfile& name) {
    if (query.characterCount < 2) return std::nullopt;
    if (!nameTypoPossible(query, typoQuery, name) && !pinyinTypoPossible(query, name)) return std::nullopt;
    return typoMatchScore(query, name.profile);
}

}  // namespace

TypoQuery TypoQuery::make(const PreparedSearchQuery& query) {
    TypoQuery typo;
    const CharacterSequence characters = query.characters();
    typo.characterBits.reserve(characters.size());
    for (std::size_t i = 0; i < characters.size(); ++i) {
        std::uint64_t bits = 0;
        for (const char byte : characters[i]) bits |= typoSketchBit(byte);
        typo.characterBits.push_back(bits);
    }
    return typo;
}

AliasProfile AliasProfile::make(std::string text) {
    SearchTextProfile profile = SearchTextProfile::forName(text);
    return make(std::move(text), std::move(profile));
}

AliasProfile AliasProfile::make(std::string text, SearchTextProfile profile) {
    std::uint64_t stemSketch = 0, pinyinSketch = 0;
    for (const char byte : profile.stem()) stemSketch |= typoSketchBit(byte);
    for (const char byte : profile.pinyinFull()) pinyinSketch |= typoSketchBit(byte);
    const std::size_t characters = profile.stemCharacterCount();
    return AliasProfile{std::move(text), std::move(profile), characters, stemSketch, pinyinSketch};
}

MatchScore aliasMatchScore(std::string_view alias, const MatchScore& score, bool isOwnName) {
    if (isOwnName) return MatchScore{score.value - 30, score.reason, score.confidence};
    const bool direct = score.confidence == SearchMatchConfidence::direct;
    return MatchScore{score.value - 30, std::string(direct ? "别名匹配：" : "可能是别名输入错误：") + std::string(alias),
                      score.confidence};
}

// Typo scores are the expensive part of matching (an edit distance over
// grapheme clusters), so they are computed only where they can change the
// answer. The typo matcher never scores above `maxTypoValue` (one edit,
// 520 - 30), and an alias loses `aliasPenalty`, hence:
//   - alias typos are skipped when a direct alias scores above 490 (no typo
//     can reach or tie it) or when the title scores 460 or more (a typo alias
//     scores at most 460 and the title wins ties);
//   - the title typo is skipped when the best alias scores above 490.
// The result is the same as scoring every name fully.
std::optional<MatchScore> nameMatchScore(const PreparedSearchQuery& query, const TypoQuery& typoQuery,
                                         const AliasProfile& titleName, std::span<const AliasProfile* const> aliases) {
    constexpr int maxTypoValue = 490;
    constexpr int aliasPenalty = 30;
    std::optional<MatchScore> title = matchScore(query, titleName.profile);

    // Scored on the stack for the usual handful of names: this runs once per
    // application and keystroke.
    constexpr std::size_t inlineNames = 12;
    std::array<std::optional<MatchScore>, inlineNames> inlineScores;
    std::vector<std::optional<MatchScore>> manyScores;
    if (aliases.size() > inlineNames) manyScores.resize(aliases.size());
    const std::span<std::optional<MatchScore>> scores =
        aliases.size() > inlineNames ? std::span(manyScores) : std::span(inlineScores.data(), aliases.size());
    int bestDirect = -1;
    for (std::size_t i = 0; i < aliases.size(); ++i) {
        scores[i] = matchScore(query, aliases[i]->profile);
        if (scores[i]) bestDirect = std::max(bestDirect, scores[i]->value);
    }
    const bool typosMatter = bestDirect <= maxTypoValue && !(title && title->value >= maxTypoValue - aliasPenalty);
    if (typosMatter) {
        for (std::size_t i = 0; i < aliases.size(); ++i) {
            if (!scores[i]) scores[i] = typoScore(query, typoQuery, *aliases[i]);
        }
    }
    std::size_t bestIndex = aliases.size();
    for (std::size_t i = 0; i < aliases.size(); ++i) {
        if (scores[i] && (bestIndex == aliases.size() || scores[i]->value > scores[bestIndex]->value)) bestIndex = i;
    }
    std::optional<MatchScore> alias;
    if (bestIndex < aliases.size()) alias = aliasMatchScore(aliases[bestIndex]->text, *scores[bestIndex], aliases[bestIndex]->isOwnName);
    if (!title && !(alias && alias->value > maxTypoValue)) title = typoScore(query, typoQuery, titleName);

    if (!alias) return title;
    if (!title || alias->value > title->value) return alias;
    return title;
}

std::optional<MatchScore> nameMatchScore(const PreparedSearchQuery& query, const SearchTextProfile& profile,
                                         const std::vector<std::string>& aliases) {
    std::vector<AliasProfile> profiles;
    profiles.reserve(aliases.size());
    for (const std::string& alias : aliases) profiles.push_back(AliasProfile::make(alias));
    std::vector<const AliasProfile*> pointers;
    for (const AliasProfile& alias : profiles) pointers.push_back(&alias);
    return nameMatchScore(query, TypoQuery::make(query), AliasProfile::make(std::string(), profile), pointers);
}

std::vector<std::string> userAliases(const std::string& id, const ApplicationAliasDictionary& aliases,
                                     const std::function<std::string(std::string_view)>& persistenceKey) {
    if (const auto found = aliases.find(id); found != aliases.end()) return found->second;
    if (aliases.empty()) return {};
    if (const auto found = aliases.find(persistenceKey(id)); found != aliases.end()) return found->second;
    return {};
}

}  // namespace tavrin
