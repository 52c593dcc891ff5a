#include "core/text/NaturalOrder.h"

#include <map>
#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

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

}  // namespace

std::strong_ordering localizedStandardCompare(std::string_view a, std::string_view b, std::string_view locale) {
    icu::Collator* collator = collatorFor(locale);
    if (collator != nullptr) {
        const std::string validA = lossyUtf8(a);
        const std::string validB = lossyUtf8(b);
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = collator->compareUTF8(
            icu::StringPiece(validA.data(), static_cast<int32_t>(validA.size())),
            icu::StringPiece(validB.data(), static_cast<int32_t>(validB.size())), status);
        if (U_SUCCESS(status) && result != UCOL_EQUAL) {
            return result == UCOL_LESS ? std::strong_ordering::less : std::strong_ordering::greater;
        }
    }
    return byteOrder(a, b);
}

}  // namespace tavrin
