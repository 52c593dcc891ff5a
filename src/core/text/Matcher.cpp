// The name matcher.
//
// Every source that matches names (applications, settings panes, the file
// index, bookmarks, aliases, suggestions) scores them here, so the values are
// comparable across sources and callers merge and sort by them.
//
// Inputs are prepared once: the query (`PreparedSearchQuery`: folded bytes,
// the full pinyin key of the folded text, character count and boundaries,
// ASCII flag) and each name (`SearchTextProfile`: folded title and stem
// bytes, full pinyin key and initials, stem ASCII flag and character count). Matching compares bytes; characters are
// touched only by the letters-in-order walk over non-ASCII names and by the
// typo test.
//
// matchScore: Q = query bytes, F = folded title, S = folded stem (title
// without extension), P = name's full pinyin key, I = its initials,
// QP = the query's own full pinyin key. The first passing step decides:
// (A name with other readings in common use, 模板 "moban" and "muban", has
// a P and an I for each; a step passes on any of them.)
//
//   step  test                                   value  example (name -> query)
//   1     F == Q or S == Q                        1000  Report.PDF -> report
//   2     F or S begins with Q                     900  Quarterly Sales Report.xlsx -> quarterly
//   3     F or S contains Q                        800  ... -> report
//   4-6   P ==, begins with, contains QP      750/710/680  (ASCII query or >= 2 chars)
//                                                       ... -> quarterlysales 710; 招商银行 -> yinhang 680
//   7-8   I ==, begins with Q                  700/650  (ASCII query) ... -> qsr 700, qs 650
//   9     query units in order in S     max(400, 560 - gap)  ... -> qsrp 545 (15 skipped)
//
// Step 6 is tried before step 7 although it scores less: a query passing
// both gets 680. Steps 1-8 are `direct`, step 9 `suggestion`.
//
// Step 9 walks S from its start and takes the first unit equal to the next
// query unit; every other unit before the last match adds 1 to the gap. Over
// bytes when query and stem are ASCII; over characters (grapheme clusters)
// when the stem is not; never for a non-ASCII query against an ASCII stem.
// The character walk first runs the same walk over bytes, which is a
// necessary condition (matched characters are matched byte runs in order),
// so names that cannot match never pay for character segmentation; a stem
// of ASCII and CJK unified ideographs, whose code points are its characters,
// is walked code point by code point without the break iterator.
//
// Cost per profile: before any search, the query's bytes are checked against
// a 32-bit sketch of the bytes the profile holds (bit b & 31 per byte); a
// query byte missing from the sketch rules out every byte test at once, and
// the same check on the query's pinyin key against the keys' sketch rules
// out the pinyin steps. Most names fail here in a few nanoseconds (a query
// like "zqxjv" fails on its first byte). The searches themselves are inline
// (names are a few dozen bytes, where calling memchr costs more than it
// saves: about 2x on 100k generated names): a text of 17 bytes or more is
// searched 16 places at a time for the query's first two bytes, a shorter
// one byte by byte. A caller keeping its best rows passes the value it
// needs (`atLeast`), and steps that cannot reach it are skipped or cut
// short: the letters-in-order walk stops once it has skipped more than
// 560 - atLeast units. Steps 1-3
// (and 4-6) share one search for the first occurrence: found at 0 with equal
// sizes is exact, at 0 a prefix, anywhere a run. Measured with cachegrind
// on 20k generated names, "rep": 399 -> 344 instructions per name.
// No allocation unless a score is returned.
//
// typoMatchScore (asked only when matchScore found nothing, only `suggestion`):
//   - name: optimal-string-alignment distance d between the query's and the
//     stem's characters, limit 1 (2-4 chars), 2 (5-8), 3 (9+):
//     0 < d <= limit gives max(430, 520 - 30d): Safari.app -> sfaari 490
//   - pinyin: distance between QP and P (bytes) when QP has 4+ bytes, limit
//     1 (4-8 bytes), 2 (9-15), 3 (16+): max(420, 500 - 30d)
// A distance of 0 is no typo and scores nothing. The name test compares the
// prepared character counts first, runs over bytes when both sides are one
// byte per character, and otherwise splits only the stem, into a per-thread
// buffer; the distance keeps its rows on the stack. Before the split, query
// characters found nowhere in the stem are counted: each needs an edit of
// its own, so more of them than the limit rule the name out. Before, every call ran
// the break iterator over query and stem and allocated five vectors.

#include "core/text/Matcher.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string_view>

#include <unicode/utf8.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/EditDistance.h"
#include "core/text/Graphemes.h"

namespace tavrin {
namespace {

constexpr int kExact = 1000;
constexpr int kPrefix = 900;
constexpr int kContains = 800;
constexpr int kPinyinExact = 750;
constexpr int kPinyinPrefix = 710;
constexpr int kPinyinContains = 680;
constexpr int kInitialsExact = 700;
constexpr int kInitialsPrefix = 650;
constexpr int kInOrderBest = 560;  // minus one per skipped unit
constexpr int kInOrderFloor = 400;
constexpr int kNameTypoBase = 520;  // minus 30 per edit
constexpr int kNameTypoFloor = 430;
constexpr int kPinyinTypoBase = 500;
constexpr int kPinyinTypoFloor = 420;
constexpr int kTypoStep = 30;

MatchVerdict direct(int value, const char* reason) { return MatchVerdict{value, reason, SearchMatchConfidence::direct}; }
MatchVerdict suggestion(int value, const char* reason) {
    return MatchVerdict{value, reason, SearchMatchConfidence::suggestion};
}

constexpr std::size_t kNowhere = std::string_view::npos;

// Where Y first occurs as a contiguous run in X, or kNowhere; an empty Y
// never occurs, nor a longer one. One search answers "equals", "begins
// with" and "contains" together (found at 0 with equal sizes, found at 0,
// found at all), which saves two comparisons per name on the common path.
std::size_t firstOccurrenceByBytes(std::string_view x, std::string_view y) {
    const char first = y.front();
    const std::size_t rest = y.size() - 1;
    const std::size_t last = x.size() - y.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (x[i] != first) continue;
        std::size_t k = 0;
        while (k < rest && x[i + 1 + k] == y[1 + k]) ++k;
        if (k == rest) return i;
    }
    return kNowhere;
}

#if defined(__SSE2__)
// The same search sixteen places at a time: a place is a candidate when its
// byte equals Y's first and (for a Y of two bytes or more) the next byte
// equals Y's second; only candidates are compared further. Every load lies
// inside X (the last block overlaps the one before it), so X must hold at
// least 16 bytes past the first of the pair. On generated names this halves
// the matcher's time in its byte searches.
std::size_t firstOccurrenceWide(std::string_view x, std::string_view y) {
    const char* const data = x.data();
    const std::size_t size = y.size();
    const std::size_t second = size >= 2 ? 1 : 0;
    const std::size_t last = x.size() - size;  // the last place Y fits
    const std::size_t lastBlock = x.size() - 16 - second;
    const __m128i firstBytes = _mm_set1_epi8(y[0]);
    const __m128i secondBytes = _mm_set1_epi8(y[second]);
    for (std::size_t block = 0;; block += 16) {
        block = std::min(block, lastBlock);
        __m128i equal = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + block)), firstBytes);
        if (second != 0) {
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + block + 1));
            equal = _mm_and_si128(equal, _mm_cmpeq_epi8(next, secondBytes));
        }
        for (auto candidates = static_cast<unsigned>(_mm_movemask_epi8(equal)); candidates != 0;
             candidates &= candidates - 1) {
            const std::size_t at = block + static_cast<std::size_t>(std::countr_zero(candidates));
            if (at > last) return kNowhere;  // places only grow from here
            std::size_t k = second + 1;
            while (k < size && data[at + k] == y[k]) ++k;
            if (k == size) return at;
        }
        if (block == lastBlock) return kNowhere;
    }
}
#endif

std::size_t firstOccurrence(std::string_view x, std::string_view y) {
    if (y.empty() || y.size() > x.size()) return kNowhere;
#if defined(__SSE2__)
    if (x.size() >= 16 + (y.size() >= 2 ? 1 : 0)) return firstOccurrenceWide(x, y);
#endif
    return firstOccurrenceByBytes(x, y);
}

// X begins with Y, as an inline loop (names are short; memcmp's call costs
// more than the compare).
bool beginsWith(std::string_view x, std::string_view y) {
    if (y.size() > x.size()) return false;
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (x[i] != y[i]) return false;
    }
    return true;
}

// Every byte of `bytes` has its bit in `sketch`; stops at the first miss.
// A caller that has ruled names out by a sketch of its own leaves the
// profile's open (every bit set), which holds anything.
bool sketchHolds(std::uint32_t sketch, std::string_view bytes) {
    if (sketch == ~std::uint32_t{0}) return true;
    for (char byte : bytes) {
        if ((sketch & SearchTextProfile::sketchBit(byte)) == 0) return false;
    }
    return true;
}

// No bound on the gap a walk may find.
constexpr std::size_t kAnyGap = std::numeric_limits<std::size_t>::max();

// Skipped bytes before the last query byte is matched, or -1; also -1 once
// more than `maxGap` bytes are skipped (skipped units only add up, so the
// walk can stop there).
long byteGap(std::string_view query, std::string_view target, std::size_t maxGap = kAnyGap) {
    std::size_t next = 0, skipped = 0;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == query[next]) {
            if (++next == query.size()) return static_cast<long>(skipped);
        } else if (++skipped > maxGap) {
            return -1;
        }
    }
    return -1;
}

// The stem's characters, split into one buffer per thread: after the first
// few names the split allocates nothing.
const std::vector<std::string_view>& splitStem(std::string_view stem) {
    thread_local std::vector<std::string_view> units;
    graphemeClusters(stem, units);
    return units;
}

// Valid UTF-8 of ASCII without CR and CJK unified ideographs only: each
// code point is then a character of its own (nothing joins those, and
// there is no CR LF pair), so the text is walked without break rules.
bool codePointsAreCharacters(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            if (bytes[i++] == '\r') return false;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0x4E00 || c > 0x9FFF) return false;
    }
    return true;
}

// The same walk over characters, with the same stop.
long characterGap(const CharacterSequence& wanted, std::string_view target, std::size_t maxGap) {
    if (wanted.size() == 0) return -1;
    std::size_t next = 0, skipped = 0;
    if (codePointsAreCharacters(target)) {
        for (std::size_t i = 0; i < target.size();) {
            const std::size_t size = static_cast<unsigned char>(target[i]) < 0x80 ? 1 : 3;
            if (target.substr(i, size) == wanted[next]) {
                if (++next == wanted.size()) return static_cast<long>(skipped);
            } else if (++skipped > maxGap) {
                return -1;
            }
            i += size;
        }
        return -1;
    }
    for (const std::string_view unit : splitStem(target)) {
        if (unit == wanted[next]) {
            if (++next == wanted.size()) return static_cast<long>(skipped);
        } else if (++skipped > maxGap) {
            return -1;
        }
    }
    return -1;
}

// The letters-in-order verdict when it is worth at least `atLeast`: a gap
// of more than kInOrderBest - atLeast units cannot be, so the walk stops
// as soon as it has skipped that many.
std::optional<MatchVerdict> inOrderScore(const PreparedSearchQuery& query, const SearchTextProfileView& profile,
                                         int atLeast) {
    const std::string_view q = query.foldedUTF8;
    const std::string_view stem = profile.stem;
    const std::size_t maxGap =
        atLeast > kInOrderFloor ? static_cast<std::size_t>(kInOrderBest - std::min(atLeast, kInOrderBest)) : kAnyGap;
    long gap = -1;
    if (query.isASCII && profile.stemIsASCII) {
        if (q.size() < 2) return std::nullopt;
        gap = byteGap(q, stem, maxGap);
    } else if (profile.stemIsASCII) {
        return std::nullopt;  // a non-ASCII query cannot be spelt by ASCII units
    } else {
        // Matched characters are matched byte runs in order: the walk over
        // bytes rules most names out before the characters are split.
        if (query.characterCount < 2 || byteGap(q, stem) < 0) return std::nullopt;
        gap = characterGap(query.characters(), stem, maxGap);
    }
    if (gap < 0) return std::nullopt;
    const long value = std::max<long>(kInOrderFloor, kInOrderBest - gap);
    return suggestion(static_cast<int>(value), "字符顺序近似");
}

// Whether an ASCII query is the title's own Latin letters and digits, read
// without the spaces and marks between them ("helloworld" in "Hello World
// 教程"): found through the phonetic key, such a match is still a match of
// the name, not of a pinyin reading. A non-ASCII character breaks the run, so
// the letters of a reading never join the title's own.
bool isLatinRunOfTitle(std::string_view q, std::string_view title) {
    std::string letters;
    letters.reserve(title.size());
    for (const char c : title) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
            letters.push_back(c);
        } else if (byte >= 0x80) {
            letters.push_back('\x01');
        }
    }
    return letters.find(q) != std::string::npos;
}

// Where a query's key stands in a name's keys: the keys of each of its
// readings (one for most names; several joined by otherReadingSeparator),
// the best place in any of them.
enum class KeyPlace { none, inside, start, whole };

// The best place among the readings' keys, each passed to `placeIn`.
template <class PlaceIn>
KeyPlace bestPlace(std::string_view keys, PlaceIn placeIn) {
    KeyPlace best = KeyPlace::none;
    for (;;) {
        const std::size_t cut = keys.find(otherReadingSeparator);
        best = std::max(best, placeIn(keys.substr(0, cut)));
        if (cut == std::string_view::npos || best == KeyPlace::whole) return best;
        keys.remove_prefix(cut + 1);
    }
}

// Only a key's start: whole, start or none.
KeyPlace placeAtStart(std::string_view keys, std::string_view wanted) {
    return bestPlace(keys, [&](std::string_view key) {
        if (!beginsWith(key, wanted)) return KeyPlace::none;
        return key.size() == wanted.size() ? KeyPlace::whole : KeyPlace::start;
    });
}

KeyPlace placeAnywhere(std::string_view keys, std::string_view wanted) {
    return bestPlace(keys, [&](std::string_view key) {
        const std::size_t at = firstOccurrence(key, wanted);
        if (at == kNowhere) return KeyPlace::none;
        if (at != 0) return KeyPlace::inside;
        return key.size() == wanted.size() ? KeyPlace::whole : KeyPlace::start;
    });
}

// A verdict on the phonetic key, with the name's reason when the query is
// the title's Latin letters.
MatchVerdict keyVerdict(int value, const char* pinyinReason, const char* nameReason, const PreparedSearchQuery& query,
                        std::string_view title) {
    return direct(value, query.isASCII && isLatinRunOfTitle(query.foldedUTF8, title) ? nameReason : pinyinReason);
}

}  // namespace

std::optional<MatchVerdict> matchVerdict(const PreparedSearchQuery& query, const SearchTextProfileView& profile) {
    return matchVerdict(query, profile, 0);
}

std::optional<MatchVerdict> matchVerdict(const PreparedSearchQuery& query, const SearchTextProfileView& profile,
                                         int atLeast) {
    const std::string_view q = query.foldedUTF8;
    const std::string_view title = profile.fullTitle;
    const std::string_view stem = profile.stem;
    if (q.empty() || title.empty()) return std::nullopt;

    const std::string_view qp = query.pinyinFullUTF8;
    const bool pinyinApplies = (query.isASCII || query.characterCount >= 2) && !qp.empty();
    // A query longer than every byte run it is tested against cannot match.
    const bool bytesMayMatch = q.size() <= title.size() + stem.size() + profile.pinyinInitials.size() &&
                               sketchHolds(profile.byteSketch, q);
    const bool pinyinMayMatch = pinyinApplies && qp.size() <= profile.pinyinFull.size() &&
                                sketchHolds(profile.phoneticSketch, qp);
    if (!bytesMayMatch && !pinyinMayMatch) return std::nullopt;

    if (bytesMayMatch && atLeast > kContains) {
        // Only an exact name or a prefix can score enough: two comparisons
        // at the start instead of searching the whole name.
        const bool titleBegins = beginsWith(title, q);
        const bool stemBegins = profile.stemStartsTitle ? titleBegins : beginsWith(stem, q);
        if ((titleBegins && title.size() == q.size()) || (stemBegins && stem.size() == q.size())) {
            return direct(kExact, "名称完全匹配");
        }
        if (titleBegins || stemBegins) return direct(kPrefix, "名称前缀匹配");
        return std::nullopt;
    }
    if (bytesMayMatch) {
        // When the stem is the title's first bytes, every run of the stem is
        // one of the title at the same place, so the title alone answers.
        const bool stemInTitle = profile.stemStartsTitle;
        const std::size_t inTitle = firstOccurrence(title, q);
        const std::size_t inStem = stemInTitle ? kNowhere : firstOccurrence(stem, q);
        const bool stemBegins = stemInTitle ? inTitle == 0 : inStem == 0;
        if ((inTitle == 0 && title.size() == q.size()) || (stemBegins && stem.size() == q.size())) {
            return direct(kExact, "名称完全匹配");
        }
        if (inTitle == 0 || stemBegins) return direct(kPrefix, "名称前缀匹配");
        if (inTitle != kNowhere || inStem != kNowhere) return direct(kContains, "名称包含关键词");
    }
    if (atLeast > kPinyinExact) return std::nullopt;
    if (pinyinMayMatch && atLeast > kPinyinContains) {
        // Only the key's start can score enough, or equal initials (700).
        const std::string_view pinyin = profile.pinyinFull;
        if (const KeyPlace place = placeAtStart(pinyin, qp); place != KeyPlace::none) {
            return place == KeyPlace::whole ? keyVerdict(kPinyinExact, "拼音完全匹配", "名称完全匹配", query, title)
                                            : keyVerdict(kPinyinPrefix, "拼音匹配", "名称前缀匹配", query, title);
        }
        if (atLeast > kInitialsExact || !bytesMayMatch || !query.isASCII ||
            placeAtStart(profile.pinyinInitials, q) != KeyPlace::whole) {
            return std::nullopt;
        }
        // Equal initials are the verdict only when the key holds no other run of the query's key.
        if (firstOccurrence(pinyin, qp) != kNowhere) return std::nullopt;
        return direct(kInitialsExact, "拼音首字母完全匹配");
    }
    if (pinyinMayMatch) {
        switch (placeAnywhere(profile.pinyinFull, qp)) {
        case KeyPlace::whole: return keyVerdict(kPinyinExact, "拼音完全匹配", "名称完全匹配", query, title);
        case KeyPlace::start: return keyVerdict(kPinyinPrefix, "拼音匹配", "名称前缀匹配", query, title);
        case KeyPlace::inside: return keyVerdict(kPinyinContains, "拼音包含匹配", "名称包含关键词", query, title);
        case KeyPlace::none: break;
        }
    }
    if (!bytesMayMatch || atLeast > kInitialsExact) return std::nullopt;
    if (query.isASCII) {
        switch (placeAtStart(profile.pinyinInitials, q)) {
        case KeyPlace::whole: return direct(kInitialsExact, "拼音首字母完全匹配");
        case KeyPlace::start: return direct(kInitialsPrefix, "拼音首字母匹配");
        default: break;
        }
    }
    if (atLeast > kInOrderBest) return std::nullopt;
    return inOrderScore(query, profile, atLeast);
}

std::optional<MatchScore> matchScore(const PreparedSearchQuery& query, const SearchTextProfileView& profile) {
    const auto verdict = matchVerdict(query, profile);
    if (!verdict) return std::nullopt;
    return verdict->score();
}

std::optional<MatchScore> matchScore(const PreparedSearchQuery& query, const SearchTextProfile& profile) {
    return matchScore(query, profile.view());
}

namespace {

int nameTypoLimit(std::size_t characters) { return characters <= 4 ? 1 : characters <= 8 ? 2 : 3; }
int pinyinTypoLimit(std::size_t bytes) { return bytes <= 8 ? 1 : bytes <= 15 ? 2 : 3; }

std::size_t difference(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

// Distance between the query's and the stem's characters. The counts are
// known in advance, so most names are ruled out without touching a
// character; when both sides are one byte per character the distance runs
// over the bytes themselves. Allocates nothing once the thread's buffer for
// the stem's characters has grown.
std::optional<int> nameDistance(const PreparedSearchQuery& query, const SearchTextProfileView& profile, int limit) {
    const CharacterSequence wanted = query.characters();
    const std::size_t stemCharacters = profile.stemCharacterCount;
    if (difference(wanted.size(), stemCharacters) > static_cast<std::size_t>(limit)) return std::nullopt;
    const std::string_view stem = profile.stem;
    if (stemCharacters == stem.size() && query.charactersAreBytes()) {
        return boundedEditDistance(std::string_view(query.folded), stem, limit);
    }
    // Every query character found nowhere in the stem costs an edit of its
    // own (a substitution or a deletion; a transposition only moves
    // characters the stem has), so more of them than the limit rule the name
    // out before the stem is split into characters.
    int absent = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (stem.find(wanted[i]) == std::string_view::npos && ++absent > limit) return std::nullopt;
    }
    return boundedSequenceEditDistance(wanted, splitStem(stem), limit);
}

}  // namespace

std::optional<MatchScore> typoMatchScore(const PreparedSearchQuery& query, const SearchTextProfile& profile) {
    return typoMatchScore(query, profile.view());
}

std::optional<MatchScore> typoMatchScore(const PreparedSearchQuery& query, const SearchTextProfileView& profile) {
    if (query.characterCount < 2) return std::nullopt;

    const int nameLimit = nameTypoLimit(query.characterCount);
    if (const auto distance = nameDistance(query, profile, nameLimit); distance && *distance > 0) {
        return suggestion(std::max(kNameTypoFloor, kNameTypoBase - kTypoStep * *distance), "可能是名称拼写错误").score();
    }

    const std::string_view qp = query.pinyinFullUTF8;
    if (qp.size() <= 3) return std::nullopt;
    const int pinyinLimit = pinyinTypoLimit(qp.size());
    // The nearest of the readings' keys; an exact one is no typo.
    std::optional<int> nearest;
    std::string_view keys = profile.pinyinFull;
    for (;;) {
        const std::size_t cut = keys.find(otherReadingSeparator);
        const std::string_view pinyin = keys.substr(0, cut);
        if (difference(qp.size(), pinyin.size()) <= static_cast<std::size_t>(pinyinLimit)) {
            const auto distance = boundedEditDistance(qp, pinyin, pinyinLimit);
            if (distance && (!nearest || *distance < *nearest)) nearest = distance;
        }
        if (cut == std::string_view::npos) break;
        keys.remove_prefix(cut + 1);
    }
    if (nearest && *nearest > 0) {
        return suggestion(std::max(kPinyinTypoFloor, kPinyinTypoBase - kTypoStep * *nearest), "可能是拼音输入错误")
            .score();
    }
    return std::nullopt;
}

}  // namespace tavrin
