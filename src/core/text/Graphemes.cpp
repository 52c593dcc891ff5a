#include "core/text/Graphemes.h"

#include <memory>
#include <optional>

#include <unicode/brkiter.h>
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

// The number of code points when `text` is valid UTF-8 of ASCII (without
// CR) and CJK unified ideographs only: each of those is a cluster of its own
// (nothing joins them, and there is no CR LF pair), so the count needs no
// break rules. Nothing for any other text.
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
        if (c < 0x4E00 || c > 0x9FFF) return std::nullopt;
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

}  // namespace tavrin
