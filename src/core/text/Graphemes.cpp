#include "core/text/Graphemes.h"

#include <memory>
#include <optional>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "core/text/Utf8.h"

namespace tavrin {
namespace {

// Creating a break iterator loads rules (tens of microseconds); each thread
// keeps one and only resets its text.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) created.reset();
        return created;
    }();
    return iterator.get();
}

// Calls `emit(begin, end)` for each cluster of valid UTF-8 `text`.
template <class Emit>
void forEachCluster(std::string_view text, Emit&& emit) {
    icu::BreakIterator* iterator = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
    if (iterator == nullptr || U_FAILURE(status)) {
        // Without ICU's rules, fall back to one cluster per code point start.
        std::size_t start = 0;
        for (std::size_t i = 1; i <= text.size(); ++i) {
            if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                emit(start, i);
                start = i;
            }
        }
        utext_close(&utext);
        return;
    }
    iterator->setText(&utext, status);
    int32_t begin = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        emit(static_cast<std::size_t>(begin), static_cast<std::size_t>(end));
        begin = end;
    }
    utext_close(&utext);
}

bool isAsciiWithoutCR(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80 || c == '\r') return false;
    }
    return true;
}

// The number of code points when `text` is valid UTF-8 whose every code
// point stands alone: ASCII without CR, and characters whose grapheme
// cluster break property is Other (CJK ideographs, most letters of other
// scripts, emoji and other symbols). The break rules join characters only
// across CR LF, Hangul syllable parts, Extend, ZWJ, SpacingMark, Prepend
// and regional indicators (the emoji sequence and Indic conjunct rules
// need an Extend, ZWJ or linker between), none of which such a text holds:
// each code point is a cluster, and the count needs no break iterator.
// Nothing for any other text.
std::optional<std::size_t> independentCodePointCount(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    std::size_t count = 0;
    for (int32_t i = 0; i < length; ++count) {
        if (bytes[i] < 0x80) {
            if (bytes[i++] == '\r') return std::nullopt;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return std::nullopt;
        if (c >= 0x4E00 && c <= 0x9FFF) continue;  // the common case, without a property lookup
        if (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) != U_GCB_OTHER) return std::nullopt;
    }
    return count;
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    if (isAsciiWithoutCR(text)) return text.size();  // one byte, one character
    if (const auto count = independentCodePointCount(text)) return *count;
    if (!isValidUtf8(text)) return graphemeClusters(text).size();
    std::size_t count = 0;
    forEachCluster(text, [&](std::size_t, std::size_t) { ++count; });
    return count;
}

std::vector<std::string_view> graphemeClusters(std::string_view text) {
    std::vector<std::string_view> clusters;
    graphemeClusters(text, clusters);
    return clusters;
}

void graphemeClusters(std::string_view text, std::vector<std::string_view>& clusters) {
    clusters.clear();
    if (isAsciiWithoutCR(text)) {
        clusters.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) clusters.push_back(text.substr(i, 1));
        return;
    }
    // Each code point a cluster (see independentCodePointCount): split
    // without break rules.
    if (const auto count = independentCodePointCount(text)) {
        clusters.reserve(*count);
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        for (int32_t i = 0; i < length;) {
            const int32_t start = i;
            U8_FWD_1(bytes, i, length);
            clusters.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
        return;
    }
    if (!isValidUtf8(text)) {
        // Views must point into `text`: each valid code point and each
        // maximal invalid subsequence stands alone.
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        int32_t i = 0;
        while (i < length) {
            const int32_t start = i;
            UChar32 c = 0;
            U8_NEXT(bytes, i, length, c);
            (void)c;
            clusters.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
        return;
    }
    forEachCluster(text, [&](std::size_t begin, std::size_t end) { clusters.push_back(text.substr(begin, end - begin)); });
}

namespace {

// Opens `text` (valid UTF-8) for the thread's break iterator; false when
// there is none.
bool openClusters(std::string_view text, UText& utext, icu::BreakIterator*& iterator) {
    iterator = characterIterator();
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
    if (iterator == nullptr || U_FAILURE(status)) return false;
    iterator->setText(&utext, status);
    return U_SUCCESS(status);
}

}  // namespace

std::optional<std::size_t> leadingClustersSize(std::string_view text, std::size_t count) {
    if (count == 0) return 0;
    if (isAsciiWithoutCR(text)) return count <= text.size() ? std::optional<std::size_t>(count) : std::nullopt;
    // Text that is not UTF-8, read lossily as graphemeClusters reads it.
    const auto bySplit = [&]() -> std::optional<std::size_t> {
        std::vector<std::string_view> clusters;
        graphemeClusters(text, clusters);
        if (clusters.size() < count) return std::nullopt;
        const std::string_view last = clusters[count - 1];
        return static_cast<std::size_t>(last.data() + last.size() - text.data());
    };
    if (!isValidUtf8(text)) return bySplit();
    UText utext = UTEXT_INITIALIZER;
    icu::BreakIterator* iterator = nullptr;
    if (!openClusters(text, utext, iterator)) {
        utext_close(&utext);
        return bySplit();
    }
    iterator->first();
    int32_t end = 0;
    for (std::size_t i = 0; i < count && end != icu::BreakIterator::DONE; ++i) end = iterator->next();
    utext_close(&utext);
    if (end == icu::BreakIterator::DONE) return std::nullopt;
    return static_cast<std::size_t>(end);
}

std::optional<std::size_t> trailingClustersStart(std::string_view text, std::size_t count) {
    if (count == 0) return text.size();
    if (isAsciiWithoutCR(text)) {
        return count <= text.size() ? std::optional<std::size_t>(text.size() - count) : std::nullopt;
    }
    const auto bySplit = [&]() -> std::optional<std::size_t> {
        std::vector<std::string_view> clusters;
        graphemeClusters(text, clusters);
        if (clusters.size() < count) return std::nullopt;
        return static_cast<std::size_t>(clusters[clusters.size() - count].data() - text.data());
    };
    if (!isValidUtf8(text)) return bySplit();
    UText utext = UTEXT_INITIALIZER;
    icu::BreakIterator* iterator = nullptr;
    if (!openClusters(text, utext, iterator)) {
        utext_close(&utext);
        return bySplit();
    }
    int32_t start = iterator->last();
    for (std::size_t i = 0; i < count && start != icu::BreakIterator::DONE; ++i) start = iterator->previous();
    utext_close(&utext);
    if (start == icu::BreakIterator::DONE) return std::nullopt;
    return static_cast<std::size_t>(start);
}

}  // namespace tavrin
