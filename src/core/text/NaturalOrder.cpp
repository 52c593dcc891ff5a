#include "core/text/NaturalOrder.h"

#include "core/base/StringKeyedMap.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "core/text/Utf8.h"

namespace tavrin {
namespace {

std::unique_ptr<icu::Collator> makeCollator(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale::createCanonical(locale.c_str());
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(where, status));
    if (U_FAILURE(status) || !collator) return nullptr;
    // Tertiary strength: letters decide first, accents and case only break
    // ties, which is how a file manager lists names.
    collator->setStrength(icu::Collator::TERTIARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (U_FAILURE(status)) return nullptr;
    return collator;
}

// Collators are not shared between threads; each thread keeps its own.
icu::Collator* collatorFor(std::string_view locale) {
    thread_local std::map<std::string, std::unique_ptr<icu::Collator>, std::less<>> collators;
    auto found = collators.find(locale);
    if (found == collators.end()) {
        std::string key(locale);
        found = collators.emplace(key, makeCollator(key)).first;
    }
    return found->second.get();
}

std::strong_ordering byteOrder(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

icu::StringPiece piece(std::string_view text) {
    return {text.data(), static_cast<int32_t>(text.size())};
}

}  // namespace

// Well-formed bytes are collated where they stand (almost always). Checking
// and copying both names inside every comparison took it from about 600 to
// 1,100 instructions; a sort now checks each name once.
NaturalCollation::Text::Text(std::string_view bytes) : bytes_(bytes) {
    if (!isValidUtf8(bytes)) wellFormed_ = lossyUtf8(bytes);
}

NaturalCollation::NaturalCollation(std::string_view locale) : collator_(collatorFor(locale)) {}

std::strong_ordering NaturalCollation::compare(const Text& a, const Text& b) const {
    if (collator_ != nullptr) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = collator_->compareUTF8(piece(a.collated()), piece(b.collated()), status);
        if (U_SUCCESS(status) && result != UCOL_EQUAL) {
            return result == UCOL_LESS ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    return byteOrder(a.bytes(), b.bytes());
}

std::string NaturalCollation::sortKey(const Text& text) const {
    std::string key;
    appendSortKey(text, key);
    return key;
}

void NaturalCollation::appendSortKey(const Text& text, std::string& out) const {
    // Without a collator only the bytes order texts: every key is empty.
    if (collator_ == nullptr) return;
    const std::string_view utf8 = text.collated();
    // A name's UTF-16 units (never more than its UTF-8 bytes) go into a
    // buffer on the stack; only a long text takes a string of its own.
    UChar units[512];
    const UChar* source = units;
    int32_t length = 0;
    icu::UnicodeString longText;
    UErrorCode status = U_ZERO_ERROR;
    if (utf8.size() <= std::size(units)) {
        if (isAsciiBytes(utf8)) {
            // ASCII bytes are their own UTF-16 units (most names).
            for (const char byte : utf8) units[length++] = static_cast<UChar>(byte);
        } else {
            u_strFromUTF8(units, static_cast<int32_t>(std::size(units)), &length, utf8.data(),
                          static_cast<int32_t>(utf8.size()), &status);
        }
    }
    if (utf8.size() > std::size(units) || U_FAILURE(status)) {
        longText = icu::UnicodeString::fromUTF8(piece(utf8));
        source = longText.getBuffer();
        length = longText.length();
    }
    const std::size_t start = out.size();
    auto capacity = static_cast<int32_t>(4 * utf8.size() + 16);
    for (;;) {
        // The key is written straight into the room, which is not cleared
        // first (the keys of a scan's every name go through here).
        int32_t written = 0;
        out.resize_and_overwrite(start + static_cast<std::size_t>(capacity), [&](char* bytes, std::size_t) {
            written = collator_->getSortKey(source, length, reinterpret_cast<uint8_t*>(bytes + start), capacity);
            // The length counts the terminating zero byte, which no key
            // holds elsewhere: dropping it keeps the byte order.
            if (written > capacity) return start;
            return start + (written > 0 ? static_cast<std::size_t>(written) - 1 : 0);
        });
        if (written <= capacity) return;
        capacity = written;
    }
}

namespace {

// One thread's recent keys, for the collator that made them.
struct RememberedKeys {
    const icu::Collator* collator = nullptr;
    StringKeyedMap<std::string> keys;
};

}  // namespace

std::vector<std::string_view> NaturalCollation::rememberedSortKeys(std::span<const Text> texts) const {
    thread_local RememberedKeys remembered;
    // Views handed out by the previous call may go from here on, never
    // while this call hands out its own.
    if (remembered.collator != collator_ || remembered.keys.size() + texts.size() > kRememberedSortKeys) {
        remembered.keys.clear();
        remembered.collator = collator_;
    }
    std::vector<std::string_view> keys;
    keys.reserve(texts.size());
    for (const Text& text : texts) {
        auto found = remembered.keys.find(text.bytes());
        if (found == remembered.keys.end()) {
            found = remembered.keys.emplace(std::string(text.bytes()), sortKey(text)).first;
        }
        keys.emplace_back(found->second);
    }
    return keys;
}

namespace {

// A text's place while ranking: the first eight bytes of its sort key as
// one big-endian number, so most comparisons of the sort read no key.
struct RankedText {
    std::uint64_t head = 0;
    std::uint32_t position = 0;
};

std::uint64_t keyHead(std::span<const std::uint8_t> key) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) head = (head << 8) | (i < key.size() ? key[i] : 0);
    return head;
}

}  // namespace

std::vector<std::uint32_t> NaturalCollation::ranks(std::span<const std::string_view> texts,
                                                   const std::function<bool()>& stop) const {
    constexpr std::size_t stopInterval = 4096;
    const std::size_t count = texts.size();
    // Every key, one after another; without a collator every key is empty.
    std::string keys;
    std::vector<std::size_t> keyEnds(count, 0);
    if (collator_ != nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            if (stop && i % stopInterval == 0 && stop()) return {};
            appendSortKey(Text(texts[i]), keys);
            keyEnds[i] = keys.size();
        }
    }
    auto key = [&](std::uint32_t i) {
        const std::size_t begin = i == 0 ? 0 : keyEnds[i - 1];
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(keys.data()) + begin,
                                             keyEnds[i] - begin);
    };
    std::vector<RankedText> order(count);
    for (std::uint32_t i = 0; i < count; ++i) order[i] = {keyHead(key(i)), i};
    if (stop && stop()) return {};
    std::sort(order.begin(), order.end(), [&](const RankedText& a, const RankedText& b) {
        if (a.head != b.head) return a.head < b.head;
        const auto x = key(a.position);
        const auto y = key(b.position);
        if (const auto byKey = std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end()); byKey != 0) {
            return byKey < 0;
        }
        return texts[a.position] < texts[b.position];
    });
    std::vector<std::uint32_t> ranks(count);
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t at = order[i].position;
        if (i > 0) {
            const std::uint32_t before = order[i - 1].position;
            if (!std::ranges::equal(key(at), key(before)) || texts[at] != texts[before]) ++rank;
        }
        ranks[at] = rank;
    }
    return ranks;
}

std::strong_ordering localizedStandardCompare(std::string_view a, std::string_view b, std::string_view locale) {
    return NaturalCollation(locale).compare(NaturalCollation::Text(a), NaturalCollation::Text(b));
}

}  // namespace tavrin
