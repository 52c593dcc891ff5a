/*
 * Text operations on UTF-8 for the file-query parser: trimming, literal replacement, containment
 * tests, folding, cutting by grapheme cluster, splitting and joining. Functions that return a view
 * point into the caller's buffer, which must outlive the result; the others return their own
 * string. Containment tests on long texts go through a per-thread table of the characters present,
 * the only state kept between calls. The functions can therefore be called in any order and from
 * any thread.
 */
#include "sources/files/FileQueryText_p.h"

#include "core/text/Graphemes.h"
#include "core/text/WhitespaceTrimming.h"

#include "core/text/Utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <bitset>
#include <cstring>

namespace tavrin::file_query {

namespace {

// Decodes inwards from both ends until a character fails the predicate. An ill-formed sequence
// also stops the trimming, so broken bytes are kept, not cut. The result is a view into `text`.
template <typename Predicate>
std::string_view trimmingCodePoints(std::string_view text, Predicate shouldTrim) {
    // Leading.
    std::size_t begin = 0;
    while (begin < text.size()) {
        int32_t at = static_cast<int32_t>(begin);
        UChar32 c;
        U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
        if (c < 0 || !shouldTrim(static_cast<char32_t>(c))) break;
        begin = static_cast<std::size_t>(at);
    }
    // Trailing.
    std::size_t end = text.size();
    // The backward pass is bounded by `begin`: a text trimmed away entirely by the first loop
    // skips this one and gives an empty view.
    while (end > begin) {
        int32_t at = static_cast<int32_t>(end);
        UChar32 c;
        U8_PREV(text.data(), static_cast<int32_t>(begin), at, c);
        if (c < 0 || !shouldTrim(static_cast<char32_t>(c))) break;
        end = static_cast<std::size_t>(at);
    }
    return text.substr(begin, end - begin);
}

bool isQuote(char32_t c) {
    return c == U'“' || c == U'”' || c == U'"' || c == U'「' || c == U'」' || c == U'『' || c == U'』' || c == U'\'';
}

bool isEndPunctuation(char32_t c) {
    return c == U'。' || c == U'.' || c == U'!' || c == U'！' || c == U'？' || c == U'?';
}

}  // namespace

std::string trimmed(std::string_view text) { return std::string(trimmingWhitespaceAndNewlines(text)); }

std::string trimmedSpacesAndTabs(std::string_view text) {
    return std::string(trimmingCodePoints(text, [](char32_t c) { return c == U' ' || c == U'\t'; }));
}

// One predicate accepts quotes and white space together, so mixed layers go in a single pass
// whatever their order: ' “报告” ' becomes '报告'.
std::string trimmedQuotes(std::string_view text) {
    return std::string(trimmingCodePoints(text, [](char32_t c) { return isQuote(c) || isWhitespaceOrNewline(c); }));
}

// Both ends are trimmed, so ".pdf。" becomes "pdf".
std::string trimmedEndPunctuation(std::string_view text) {
    return std::string(trimmingCodePoints(text, isEndPunctuation));
}

// Goes left to right without overlaps and never rescans what it inserted: "aa" to "b" turns "aaa"
// into "ba".
std::string replacingAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty needle is found at once with length 0, so `copied` would never advance and the loop
    // would not end.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (;;) {
        const void* found = ::memmem(text.data() + copied, text.size() - copied, from.data(), from.size());
        if (!found) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        out.append(text.substr(copied, at - copied));
        out.append(to);
        copied = at + from.size();
    }
    out.append(text.substr(copied));
    return out;
}

// Removes U+0020 only; tabs and the ideographic space stay. Working on bytes is sound because 0x20
// never occurs inside a multi-byte UTF-8 character.
std::string removingSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

// Changes bytes in place and keeps the length, so byte offsets hold for both the input and the
// result.
std::string lowerASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

namespace {

// Texts at least this long are looked up in the presence table first.
constexpr std::size_t presenceThreshold = 512;

// Which characters of the Basic Multilingual Plane a long text may hold:
// every well-formed character at any byte offset sets its bit (a few more
// bits may be set by ill-formed bytes). The parser asks many words of the
// same long text, and most are absent; the table for the last long text on
// this thread is kept.
struct Presence {
    // A copy, not a view: it is the cache key and is compared by content after the caller's buffer
    // may be gone.
    std::string source;
    std::bitset<0x10000> bits;
};

// The reference is to thread-local storage, and a later call on this thread with a different text
// overwrites what it shows.
const Presence& presence(std::string_view text) {
    thread_local Presence last;
    thread_local bool filled = false;
    if (filled && last.source == text) return last;
    last.source.assign(text);
    last.bits.reset();
    const auto* b = reinterpret_cast<const uint8_t*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const uint8_t lead = b[i];
        if (lead < 0x80) {
            last.bits.set(lead);
        } else if (lead >= 0xC2 && lead <= 0xDF && i + 1 < n) {
            last.bits.set(((lead & 0x1Fu) << 6) | (b[i + 1] & 0x3Fu));
        } else if (lead >= 0xE0 && lead <= 0xEF && i + 2 < n) {
            // "的" is E7 9A 84: 0x7000 | 0x680 | 0x04 gives U+7684. Trailing bytes lie below 0xC2
            // and match no branch, so stepping byte by byte sets no bits for them.
            last.bits.set(((lead & 0x0Fu) << 12) | ((b[i + 1] & 0x3Fu) << 6) | (b[i + 2] & 0x3Fu));
        }
    }
    filled = true;
    return last;
}

// False only when some character of `word` occurs nowhere in the text.
bool mayContain(std::string_view text, std::string_view word) {
    const Presence& table = presence(text);
    const auto length = static_cast<int32_t>(word.size());
    for (int32_t at = 0; at < length;) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(word.data()), at, length, c);
        // An ill-formed word cannot be ruled out by the table, so the byte search decides.
        if (c < 0) return true;
        // Characters above U+FFFF have no bit in the table; they are passed over, never taken as
        // absent.
        if (c <= 0xFFFF && !table.bits.test(static_cast<std::size_t>(c))) return false;
    }
    return true;
}

}  // namespace

// glibc's memmem: string_view::find stops at every character of CJK text,
// whose characters share their first bytes.
bool contains(std::string_view text, std::string_view word) {
    // The table can only rule a word out. A text holding "图" and "片" apart passes it, and the byte
    // search then answers no. An empty word skips the table and counts as contained.
    if (text.size() >= presenceThreshold && !word.empty() && !mayContain(text, word)) return false;
    return ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr;
}

bool containsWhitespaceOrNewline(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (int32_t at = 0; at < static_cast<int32_t>(text.size());) {
        // A lead byte E4–EF and two trailing bytes: a character from U+4000
        // on (or ill-formed bytes); white space ends at U+3000.
        if (bytes[at] >= 0xE4 && bytes[at] <= 0xEF && at + 2 < static_cast<int32_t>(text.size()) &&
            (bytes[at + 1] & 0xC0) == 0x80 && (bytes[at + 2] & 0xC0) == 0x80) {
            at += 3;
            continue;
        }
        UChar32 c;
        U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
        if (c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c))) return true;
    }
    return false;
}

bool containsLetterOrNumber(std::string_view text) {
    for (int32_t at = 0; at < static_cast<int32_t>(text.size());) {
        UChar32 c;
        U8_NEXT(text.data(), at, static_cast<int32_t>(text.size()), c);
        if (c < 0) continue;
        // Letters such as Han characters pass here; digits are not alphabetic and need the
        // category test below, which also accepts numbers like "①".
        if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
        const auto category = U_GET_GC_MASK(c);
        if ((category & (U_GC_L_MASK | U_GC_N_MASK)) != 0) return true;
    }
    return false;
}

// Maps full-width and half-width forms to their ordinary ones, then folds case: "ＰＤＦ" becomes
// "pdf" and U+3000 a plain space. Other compatibility characters are not decomposed, so "①" stays.
// The byte length can change, so offsets into the result do not fit the input.
std::string caseAndWidthFolded(std::string_view text) {
    if (isAsciiBytes(text)) return lowerASCII(text);
    const std::string valid = lossyUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
    icu::UnicodeString out;
    for (int32_t i = 0; i < source.length();) {
        const UChar32 c = source.char32At(i);
        i += U16_LENGTH(c);
        const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString mapped;
        // The status is tested first, so without a normalizer the pointer is never used and only
        // case is folded.
        if (U_SUCCESS(status) && (type == U_DT_WIDE || type == U_DT_NARROW) && nfkc->getDecomposition(c, mapped)) {
            out.append(mapped);
        } else {
            out.append(c);
        }
    }
    out.foldCase(U_FOLD_CASE_DEFAULT);
    std::string result;
    out.toUTF8String(result);
    return result;
}

std::size_t characterCount(std::string_view text) { return graphemeCount(text); }

std::string_view droppingFirstCharacters(std::string_view text, std::size_t count) {
    if (count == 0) return text;
    const auto clusters = graphemeClusters(text);
    // Covers the empty text too, and keeps the index below in range.
    if (count >= clusters.size()) return {};
    // The offset is a pointer difference, which requires the clusters to be views into `text`
    // itself. Dropping 2 from "报告pdf" starts at byte 6 and leaves "pdf".
    const std::size_t begin = static_cast<std::size_t>(clusters[count].data() - text.data());
    return text.substr(begin);
}

std::string_view droppingLastCharacters(std::string_view text, std::size_t count) {
    if (count == 0) return text;
    const auto clusters = graphemeClusters(text);
    if (count >= clusters.size()) return {};
    const auto& last = clusters[clusters.size() - count];
    return text.substr(0, static_cast<std::size_t>(last.data() - text.data()));
}

// Empty pieces are dropped, so "a、、b" split at "、" gives "a" and "b". At each position the first
// listed separator that matches wins, so one that is a prefix of another must come after it.
std::vector<std::string> splitting(std::string_view text, const std::vector<std::string_view>& separators) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t matched = 0;
        for (std::string_view separator : separators) {
            // An empty separator would match everywhere with length 0, and the break would hide
            // the separators listed after it.
            if (!separator.empty() && text.substr(at).starts_with(separator)) {
                matched = separator.size();
                break;
            }
        }
        if (matched == 0) {
            ++at;
            continue;
        }
        if (at > start) pieces.emplace_back(text.substr(start, at - start));
        at += matched;
        start = at;
    }
    if (start < text.size()) pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

// Items are inserted as they are, without escaping: "a" and "b" with "、" give "「a」、「b」".
std::string quotedJoined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += "「";
        text += items[i];
        text += "」";
    }
    return text;
}

// Case is kept, and anything but a single-byte letter ends a run: "mp4" gives "mp". Going by
// cluster means a letter carrying a combining mark ends the run as well.
std::vector<std::string> asciiLetterRuns(std::string_view text) {
    std::vector<std::string> runs;
    std::string run;
    for (std::string_view cluster : graphemeClusters(text)) {
        const bool letter = cluster.size() == 1 && ((cluster[0] >= 'a' && cluster[0] <= 'z') ||
                                                    (cluster[0] >= 'A' && cluster[0] <= 'Z'));
        if (letter) {
            run.push_back(cluster[0]);
        } else if (!run.empty()) {
            runs.push_back(std::move(run));
            // A moved-from string has an unspecified value; clearing it makes the next run start
            // empty.
            run.clear();
        }
    }
    if (!run.empty()) runs.push_back(std::move(run));
    return runs;
}

std::vector<std::string> asciiAlphanumericRuns(std::string_view text) {
    std::vector<std::string> runs;
    std::string run;
    for (std::string_view cluster : graphemeClusters(text)) {
        // A longer cluster becomes NUL, which is outside both ranges below and so ends the run.
        // "MP4格式" gives "mp4".
        char c = cluster.size() == 1 ? cluster[0] : '\0';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum) {
            run.push_back(c);
        } else if (!run.empty()) {
            runs.push_back(std::move(run));
            run.clear();
        }
    }
    // A run that reaches the end of the text has no cluster after it to close it.
    if (!run.empty()) runs.push_back(std::move(run));
    return runs;
}

}  // namespace tavrin::file_query
